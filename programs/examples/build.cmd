@echo off
rem Assembles a 6502 program for the demo machine with cc65's ca65 and ld65
rem (from the PATH) into NAME.prg, an image that carries its load address,
rem with NAME.lbl (the linker's labels) and NAME.dbg (debugging information)
rem beside it for the debugger's symbols.
rem
rem usage: build.cmd PROGRAM.s [LINKER.cfg]
rem
rem PROGRAM.s is a path, or the name of a program in this folder (build.cmd
rem hello.s works from anywhere). It is assembled with this folder (where
rem machine.inc is) and its own on the include path; the files go next to
rem it. LINKER.cfg defaults to examples.cfg here; it needs a LOADADDR segment
rem right before the image's first byte, which this script fills with the
rem load address. A refused argument ends with 2, a failure of the tools
rem with 1. Each command is followed by "if errorlevel": not every cmd runs
rem what follows "||" only on a failure.
setlocal
set "here=%~dp0"
if "%~1"=="" goto usage
if not "%~3"=="" goto usage

set "program=%~1"
if not exist "%program%" if exist "%here%%~1" set "program=%here%%~1"
if not exist "%program%" goto no_program
set "config=%here%examples.cfg"
if not "%~2"=="" set "config=%~2"
if not exist "%config%" goto no_config
rem Windows' own find: a Unix one may come first on the PATH.
"%SystemRoot%\System32\find.exe" "LOADADDR" < "%config%" >nul
if errorlevel 1 goto no_load_address
for %%F in ("%program%") do set "stem=%%~dpnF"
for %%F in ("%program%") do set "folder=%%~dpF"

set "work=%TEMP%\build_%RANDOM%_%RANDOM%"
mkdir "%work%"
if errorlevel 1 goto no_work
rem The two bytes in front of the image: the address of the byte after them.
> "%work%\load_address.s" echo .segment "LOADADDR"
>> "%work%\load_address.s" echo     .addr * + 2
ca65 -o "%work%\load_address.o" "%work%\load_address.s"
if errorlevel 1 goto no_assembler
ca65 --cpu 6502 -g -I "%here%." -I "%folder%." -o "%work%\program.o" "%program%"
if errorlevel 1 goto not_assembled
ld65 -C "%config%" -o "%stem%.prg" -Ln "%stem%.lbl" --dbgfile "%stem%.dbg" "%work%\program.o" "%work%\load_address.o"
if errorlevel 1 goto not_linked
rmdir /s /q "%work%"
echo build: wrote %stem%.prg, %stem%.lbl and %stem%.dbg
exit /b 0

:usage
echo usage: build.cmd PROGRAM.s [LINKER.cfg]>&2
exit /b 2
:no_program
echo build: no program '%~1'>&2
exit /b 2
:no_config
echo build: no linker configuration '%config%'>&2
exit /b 2
:no_load_address
echo build: '%config%' has no LOADADDR segment for the load address (see %here%examples.cfg)>&2
exit /b 2
:no_work
echo build: cannot make the folder '%work%'>&2
exit /b 1
:no_assembler
rmdir /s /q "%work%"
echo build: ca65 failed (is cc65 on the PATH?)>&2
exit /b 1
:not_assembled
rmdir /s /q "%work%"
echo build: assembling %program% failed>&2
exit /b 1
:not_linked
rmdir /s /q "%work%"
echo build: linking %program% failed>&2
exit /b 1
