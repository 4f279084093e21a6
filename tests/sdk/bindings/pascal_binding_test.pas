{ bindings/Quelp.pas in a Free Pascal win64 host ($MODE DELPHI) that calls
  the real quelp.dll under Wine.

    pascal_binding_test TREE SLOW_TREE

  TREE is make_tree's tree, SLOW_TREE make_slow_tree's (../fixtures.sh).
  Exit code 0 when every answer is right. }
program pascal_binding_test;

{$MODE DELPHI}

uses
  Quelp;

procedure Sleep(Milliseconds: Cardinal); stdcall;
  external 'kernel32.dll' name 'Sleep';

var
  Failures: Integer = 0;
  CancelWord: Int32 = 0;

procedure Check(const What: string; Got, Want: Int32);
begin
  if Got <> Want then
  begin
    WriteLn(StdErr, 'FAIL: ', What, ': got ', Got, ', want ', Want);
    Inc(Failures);
  end;
end;

function CancelSoon(Parameter: Pointer): PtrInt;
begin
  Sleep(300);
  QuelpCancel(CancelWord);
  Result := 0;
end;

var
  Tree, Slow: UnicodeString;
  NoCancel: Int32;
  Thread: TThreadID;
  Hits: Int32;
begin
  Tree := UnicodeString(ParamStr(1));
  Slow := UnicodeString(ParamStr(2));
  NoCancel := 0;

  Check('a wrong method', search_quelp('quelp-search-metho', PWideChar(Tree),
    nil, nil, -1, 0, 0, 0, @NoCancel), QUELP_STATUS_BAD_METHOD);
  Check('a missing root', search_quelp(QUELP_METHOD_NAME,
    'C:\no such folder', nil, nil, -1, 0, 0, 0, nil), QUELP_STATUS_BAD_ROOT);
  Check('the extension txt', search_quelp(QUELP_METHOD_NAME, PWideChar(Tree),
    'txt', nil, -1, 0, 0, 0, @NoCancel), 3);
  Check('folders allowed, keyword sub, comma-separated',
    search_quelp(QUELP_METHOD_NAME, PWideChar(Tree), nil, 'sub', -1, 1, 0, 1,
    nil), 1);
  Check('at least 1 MiB', search_quelp(QUELP_METHOD_NAME, PWideChar(Tree),
    nil, nil, 1, 0, 0, 0, nil), 0);
  Check('the cancel word untouched', NoCancel, 0);

  { Another thread sets the word while the search runs; the slow tree
    takes seconds to search, so the word holds 1 when the call returns. }
  Thread := BeginThread(CancelSoon, nil);
  Hits := search_quelp(QUELP_METHOD_NAME, PWideChar(Slow), 'txt', nil, -1,
    0, 0, 0, @CancelWord);
  Check('the cancel word when the search returned', CancelWord, 1);
  WaitForThreadTerminate(Thread, 10000);
  CloseThread(Thread);
  if Hits <= 0 then
    Check('hits before the cancel', Hits, 1);
  if QuelpStatusText(QUELP_STATUS_BAD_ROOT) <> 'the root is not an existing folder' then
  begin
    WriteLn(StdErr, 'FAIL: QuelpStatusText');
    Inc(Failures);
  end;

  if Failures = 0 then
    WriteLn('Quelp.pas: every answer right')
  else
    Halt(1);
end.
