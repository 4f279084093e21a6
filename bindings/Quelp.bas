Attribute VB_Name = "Quelp"
' Declarations of quelp.dll for VBA in 64-bit Office (VBA7, Win64): import
' this file in the VBA editor (File > Import File). quelp.dll is a 64-bit
' DLL; 32-bit Office cannot load it.
'
'   If Not QuelpLoad("C:\quelp-1.0.2.0-win64\bin\quelp.dll") Then Exit Sub
'   hits = QuelpSearch("C:\Users\me\Documents", "xlsx")
'   If hits < 0 Then MsgBox QuelpStatusText(hits) Else MsgBox hits & " hits"
'   Workbooks.OpenText QuelpResultsFile(False), Origin:=65001, _
'       DataType:=xlDelimited, Tab:=True, _
'       TextQualifier:=xlTextQualifierNone ' a " in a name is a character
'
' The call runs the whole search before it returns, and VBA has one thread,
' so Office waits meanwhile and VBA cannot set the cancel word; another
' component can, through a pointer passed as cancel_flag.
'
' Traps: VBA's True is -1, but sjis_output selects Shift_JIS only when it is
' exactly 1, and include_dirs is one Byte: pass 1 or 0, as QuelpSearch does.
' Texts go as StrPtr(...), which points at the string's UTF-16 characters;
' StrPtr(vbNullString) is 0, "no filter". docs/abi.md describes every
' parameter and status code.
Option Explicit

#If VBA7 And Win64 Then

Public Const QUELP_METHOD_NAME As String = "quelp-search-method"

Public Const QUELP_STATUS_BAD_METHOD As Long = -99
Public Const QUELP_STATUS_BAD_ROOT As Long = -1
Public Const QUELP_STATUS_NO_PROFILE As Long = -19
Public Const QUELP_STATUS_NO_DESKTOP As Long = -18
Public Const QUELP_STATUS_OPEN_FAILED As Long = -20
Public Const QUELP_STATUS_WRITE_FAILED As Long = -21
Public Const QUELP_STATUS_FINISH_FAILED As Long = -22
Public Const QUELP_STATUS_OUT_OF_MEMORY As Long = -30

' int32_t search_quelp(const wchar_t *method, const wchar_t *root_dir,
'     const wchar_t *ext_filter, const wchar_t *name_keyword,
'     int32_t min_size_mib, int32_t csv_output, int32_t sjis_output,
'     uint8_t include_dirs, const volatile int32_t *cancel_flag)
' On 64-bit Windows there is one calling convention, so Declare fits the
' DLL's cdecl export.
Public Declare PtrSafe Function search_quelp Lib "quelp.dll" ( _
    ByVal method As LongPtr, _
    ByVal root_dir As LongPtr, _
    ByVal ext_filter As LongPtr, _
    ByVal name_keyword As LongPtr, _
    ByVal min_size_mib As Long, _
    ByVal csv_output As Long, _
    ByVal sjis_output As Long, _
    ByVal include_dirs As Byte, _
    ByVal cancel_flag As LongPtr) As Long

Private Declare PtrSafe Function LoadLibraryW Lib "kernel32" ( _
    ByVal lpLibFileName As LongPtr) As LongPtr

' Loads quelp.dll from its full path; later calls of search_quelp use that
' module, wherever Office itself would look for "quelp.dll".
Public Function QuelpLoad(ByVal dllPath As String) As Boolean
    QuelpLoad = (LoadLibraryW(StrPtr(dllPath)) <> 0)
End Function

' Searches below rootDir; returns the hit count, or a negative status.
' An empty extFilter or nameKeyword means no filter here (call search_quelp
' with StrPtr("") for the extension filter that matches names ending in a
' dot). minSizeMib -1: no size limit.
Public Function QuelpSearch(ByVal rootDir As String, _
        Optional ByVal extFilter As String = "", _
        Optional ByVal nameKeyword As String = "", _
        Optional ByVal minSizeMib As Long = -1, _
        Optional ByVal csvOutput As Boolean = False, _
        Optional ByVal sjisOutput As Boolean = False, _
        Optional ByVal includeDirs As Boolean = False) As Long
    ' A variable, not the constant: its characters outlive the call for sure.
    Dim method As String
    method = QUELP_METHOD_NAME
    Dim extPtr As LongPtr, keywordPtr As LongPtr
    If Len(extFilter) > 0 Then extPtr = StrPtr(extFilter)
    If Len(nameKeyword) > 0 Then keywordPtr = StrPtr(nameKeyword)
    QuelpSearch = search_quelp(StrPtr(method), StrPtr(rootDir), _
        extPtr, keywordPtr, minSizeMib, IIf(csvOutput, 1, 0), _
        IIf(sjisOutput, 1, 0), IIf(includeDirs, 1, 0), 0)
End Function

' The results file on the user's Desktop: results_search.csv when
' csvOutput, else results_search.txt.
Public Function QuelpResultsFile(ByVal csvOutput As Boolean) As String
    Dim desktop As String
    desktop = CreateObject("WScript.Shell").SpecialFolders("Desktop")
    If Right$(desktop, 1) <> "\" And Right$(desktop, 1) <> "/" Then
        desktop = desktop & "\"
    End If
    QuelpResultsFile = desktop & IIf(csvOutput, "results_search.csv", _
        "results_search.txt")
End Function

' What a status means, in words.
Public Function QuelpStatusText(ByVal status As Long) As String
    Select Case status
        Case QUELP_STATUS_BAD_METHOD
            QuelpStatusText = "the method name was refused"
        Case QUELP_STATUS_BAD_ROOT
            QuelpStatusText = "the root is not an existing folder"
        Case QUELP_STATUS_NO_PROFILE
            QuelpStatusText = "the user profile folder is unavailable"
        Case QUELP_STATUS_NO_DESKTOP
            QuelpStatusText = "the Desktop folder is unavailable"
        Case QUELP_STATUS_OPEN_FAILED
            QuelpStatusText = "the results file can be neither opened nor created"
        Case QUELP_STATUS_WRITE_FAILED
            QuelpStatusText = "writing to the results file failed"
        Case QUELP_STATUS_FINISH_FAILED
            QuelpStatusText = "the last write to the results file failed"
        Case QUELP_STATUS_OUT_OF_MEMORY
            QuelpStatusText = "memory ran out"
        Case Is >= 0
            QuelpStatusText = "done"
        Case Else
            QuelpStatusText = "an unknown status"
    End Select
End Function

#End If
