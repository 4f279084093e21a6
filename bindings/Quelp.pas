{ Declarations of quelp.dll for Delphi (XE3 and later) and Free Pascal,
  for 64-bit Windows targets only: quelp.dll is a 64-bit DLL.

    uses Quelp;
    var
      Cancel: Int32;
      Hits: Int32;
    begin
      Cancel := 0;
      Hits := search_quelp(QUELP_METHOD_NAME, PWideChar(Folder), 'jpg', nil,
        -1, 0, 0, 0, @Cancel);
      if Hits < 0 then
        ShowMessage(QuelpStatusText(Hits));
    end;

  The call runs the whole search on the calling thread: run it in a worker
  thread and call QuelpCancel(Cancel) from another thread to stop it. The
  hits are appended to results_search.txt (or .csv) on the user's Desktop.
  Strings: PWideChar(S) of a Delphi string is UTF-16, as the DLL reads it;
  pass nil, not an empty string, for "no extension filter" ('' matches names
  that end in a dot). docs/abi.md describes every parameter and status. }
unit Quelp;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
  QuelpDll = 'quelp.dll';

  { The value every call passes as method. }
  QUELP_METHOD_NAME = 'quelp-search-method';

  QUELP_STATUS_BAD_METHOD = -99;
  QUELP_STATUS_BAD_ROOT = -1;
  QUELP_STATUS_NO_PROFILE = -19;
  QUELP_STATUS_NO_DESKTOP = -18;
  QUELP_STATUS_OPEN_FAILED = -20;
  QUELP_STATUS_WRITE_FAILED = -21;
  QUELP_STATUS_FINISH_FAILED = -22;
  QUELP_STATUS_OUT_OF_MEMORY = -30;

type
  { The 32-bit cancel word: the search stops when it holds 1. }
  PQuelpCancelWord = ^Int32;

{ int32_t search_quelp(const wchar_t *method, const wchar_t *root_dir,
    const wchar_t *ext_filter, const wchar_t *name_keyword,
    int32_t min_size_mib, int32_t csv_output, int32_t sjis_output,
    uint8_t include_dirs, const volatile int32_t *cancel_flag);
  include_dirs is one byte (not a 4-byte LongBool); cancel_flag is nil or
  the address of an Int32 that stays valid until the call returns. }
function search_quelp(method, root_dir, ext_filter, name_keyword: PWideChar;
  min_size_mib, csv_output, sjis_output: Int32; include_dirs: Byte;
  cancel_flag: PQuelpCancelWord): Int32; cdecl;
  external QuelpDll name 'search_quelp';

{ Sets the cancel word to 1, safe to call from any thread. }
procedure QuelpCancel(var CancelWord: Int32);

{ What a status means, in words. }
function QuelpStatusText(Status: Int32): string;

implementation

procedure QuelpCancel(var CancelWord: Int32);
begin
{$IFDEF FPC}
  InterLockedExchange(CancelWord, 1);
{$ELSE}
  AtomicExchange(CancelWord, 1);
{$ENDIF}
end;

function QuelpStatusText(Status: Int32): string;
begin
  case Status of
    QUELP_STATUS_BAD_METHOD: Result := 'the method name was refused';
    QUELP_STATUS_BAD_ROOT: Result := 'the root is not an existing folder';
    QUELP_STATUS_NO_PROFILE: Result := 'the user profile folder is unavailable';
    QUELP_STATUS_NO_DESKTOP: Result := 'the Desktop folder is unavailable';
    QUELP_STATUS_OPEN_FAILED:
      Result := 'the results file can be neither opened nor created';
    QUELP_STATUS_WRITE_FAILED: Result := 'writing to the results file failed';
    QUELP_STATUS_FINISH_FAILED:
      Result := 'the last write to the results file failed';
    QUELP_STATUS_OUT_OF_MEMORY: Result := 'memory ran out';
  else
    if Status >= 0 then
      Result := 'done'
    else
      Result := 'an unknown status';
  end;
end;

end.
