{ Runs a search on a worker thread, so that the caller stays free, and
  cancels it when it takes longer than a few seconds.

    SearchAndCancel ROOT [SECONDS]

  Uses bindings/Quelp.pas; builds with Delphi (64-bit Windows target) and
  with Free Pascal (fpc -Twin64 -Px86_64). The thread is the plain Win32
  one, so the program needs nothing beyond the System unit; in a VCL or FMX
  program TThread.CreateAnonymousThread does the same. The arguments are
  read from the wide command line (Free Pascal's ParamStr is ANSI, which
  cannot hold a root such as C:\写真 on most systems). }
program SearchAndCancel;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}
{$APPTYPE CONSOLE}

uses
  Quelp;

const
  INFINITE = $FFFFFFFF;
  WAIT_TIMEOUT = $102;

function CreateThread(Attributes: Pointer; StackSize: NativeUInt;
  StartAddress: Pointer; Parameter: Pointer; CreationFlags: Cardinal;
  ThreadId: PCardinal): THandle; stdcall; external 'kernel32.dll';
function WaitForSingleObject(Handle: THandle; Milliseconds: Cardinal): Cardinal;
  stdcall; external 'kernel32.dll';
function CloseHandle(Handle: THandle): LongBool; stdcall;
  external 'kernel32.dll';
function GetCommandLineW: PWideChar; stdcall; external 'kernel32.dll';
function CommandLineToArgvW(CommandLine: PWideChar;
  var Count: Integer): Pointer; stdcall; external 'shell32.dll';
function LocalFree(Memory: Pointer): Pointer; stdcall;
  external 'kernel32.dll';

type
  TSearch = record
    Root: UnicodeString;
    { The cancel word: the main thread writes it, the DLL reads it. }
    Cancel: Int32;
    Hits: Int32;
  end;
  PSearch = ^TSearch;
  TWideArguments = array of UnicodeString;
  TArguments = array[0..65535] of PWideChar;
  PArguments = ^TArguments;

{ The program's arguments as UTF-16, the program's own name first. }
function WideArguments: TWideArguments;
var
  Arguments: PArguments;
  Count, I: Integer;
begin
  Result := nil;
  Count := 0;
  Arguments := CommandLineToArgvW(GetCommandLineW, Count);
  if Arguments = nil then
    Exit;
  SetLength(Result, Count);
  for I := 0 to Count - 1 do
    Result[I] := UnicodeString(Arguments^[I]);
  LocalFree(Arguments);
end;

function RunSearch(Parameter: Pointer): Cardinal; stdcall;
var
  Search: PSearch;
begin
  Search := PSearch(Parameter);
  Search^.Hits := search_quelp(QUELP_METHOD_NAME, PWideChar(Search^.Root),
    nil, nil, -1, 0, 0, 0, @Search^.Cancel);
  Result := 0;
end;

var
  Arguments: TWideArguments;
  Search: TSearch;
  Seconds, Code: Integer;
  Worker: THandle;
  Cancelled: Boolean;
begin
  Arguments := WideArguments;
  if Length(Arguments) < 2 then
  begin
    WriteLn(StdErr, 'usage: SearchAndCancel ROOT [SECONDS]');
    Halt(2);
  end;
  Search.Root := Arguments[1];
  Search.Cancel := 0;
  Search.Hits := 0;
  Seconds := 5;
  if Length(Arguments) > 2 then
    Val(Arguments[2], Seconds, Code);

  Worker := CreateThread(nil, 0, @RunSearch, @Search, 0, nil);
  if Worker = 0 then
    Halt(1);
  Cancelled := False;
  if WaitForSingleObject(Worker, Cardinal(Seconds) * 1000) = WAIT_TIMEOUT then
  begin
    { The search stops at its next entry; its hits so far stay in the
      results file. }
    QuelpCancel(Search.Cancel);
    Cancelled := True;
    WaitForSingleObject(Worker, INFINITE);
  end;
  CloseHandle(Worker);

  if Search.Hits < 0 then
  begin
    WriteLn(StdErr, 'quelp status ', Search.Hits, ': ',
      QuelpStatusText(Search.Hits));
    Halt(1);
  end;
  if Cancelled then
    WriteLn(Search.Hits, ' hits (cancelled), in results_search.txt on the Desktop')
  else
    WriteLn(Search.Hits, ' hits, in results_search.txt on the Desktop');
end.
