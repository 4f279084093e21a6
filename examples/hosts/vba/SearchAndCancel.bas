Attribute VB_Name = "SearchAndCancel"
' Runs a search in the background, so that Office stays responsive, and
' cancels it when it takes longer than a few seconds (64-bit Office).
'
' VBA has one thread, and VBA code must never run on another: a search that
' VBA calls through bindings/Quelp.bas holds Office until it returns, and
' nothing in VBA can set the cancel word meanwhile. So this example runs the
' search in quelp-search.exe from the SDK's bin folder, a process of its own
' (with quelp.dll beside it) that searches on its worker thread, while VBA
' keeps Office going with DoEvents. Cancelling ends that process: the
' results file keeps the lines it received, but up to 8 KiB of lines that
' were still on their way are lost and the last line may be cut. For whole
' lines, let the search finish or call search_quelp with a cancel word from
' a host that has threads (C, C#, Python, Delphi).
'
' Import it (File > Import File) together with bindings/Quelp.bas, set the
' three constants, and run SearchAndCancel.
Option Explicit

Private Declare PtrSafe Sub Sleep Lib "kernel32" (ByVal milliseconds As Long)

Private Const TOOL As String = "C:\quelp-1.0.2.0-win64\bin\quelp-search.exe"
Private Const ROOT As String = "C:\Users\me\Documents"
Private Const SECONDS As Double = 5

Public Sub SearchAndCancel()
    Dim job As Object
    Dim started As Double
    ' --quiet: no progress line; the report is a few lines on stdout.
    Set job = CreateObject("WScript.Shell").Exec( _
        """" & TOOL & """ --quiet --ext xlsx """ & ROOT & """")
    started = Timer
    Do While job.Status = 0 ' still running
        ' Timer restarts at midnight; a negative difference is a new day.
        If Timer - started > SECONDS Or Timer < started Then
            job.Terminate
            MsgBox "The search took longer than " & SECONDS & _
                " s and was cancelled; " & QuelpResultsFile(False) & _
                " keeps the lines written so far."
            Exit Sub
        End If
        DoEvents
        Sleep 50
    Loop
    If job.ExitCode <> 0 Then
        MsgBox "quelp-search failed:" & vbLf & job.StdErr.ReadAll & _
            job.StdOut.ReadAll
        Exit Sub
    End If
    MsgBox job.StdOut.ReadAll
    ' The file has no byte-order mark: say that it is UTF-8 (65001). Nothing
    ' in it is quoted, so a quote in a name is only a character.
    Workbooks.OpenText QuelpResultsFile(False), Origin:=65001, _
        DataType:=xlDelimited, Tab:=True, _
        TextQualifier:=xlTextQualifierNone
End Sub
