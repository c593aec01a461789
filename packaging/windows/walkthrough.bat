@echo off
rem A walk through ladder on an example: design a filter into a new folder,
rem check its value files, write its netlist and show it.
rem   walkthrough [FOLDER]    (default: ladder-walkthrough in the current folder)
rem An existing folder is never touched. The programs are taken from bin\
rem beside this file, so they need not be on the PATH.
setlocal
set "bin=%~dp0bin"
set "folder=%~1"
if "%folder%"=="" set "folder=ladder-walkthrough"
rem Opened from Explorer (a double-click), this file runs in a window of its
rem own that closes when it ends: there it waits for a key first, so that
rem what it showed can be read. Explorer's command line names this file in
rem full; a Command Prompt's does not.
set "window="
set "opened=%cmdcmdline%"
if not defined opened goto opened
set "opened=%opened:"=%"
call set "rest=%%opened:%~f0=%%"
if not "%rest%"=="%opened%" set "window=1"
:opened
set status=0
if exist "%folder%" (
  echo walkthrough: "%folder%" exists already; name a new folder: walkthrough FOLDER 1>&2
  set status=1
  goto end
)

echo 1. ladder-design writes the value files of a 5th-order 0.5 dB Chebyshev
echo    low-pass at 10 MHz (50 ohm, a series coil first) into "%folder%",
echo    after proving the ladder:
echo.
"%bin%\ladder-design.exe" lowpass chebyshev --order 5 --ripple 0.5 --fc 10meg --first series -C "%folder%"
if errorlevel 1 set status=1 & goto end
cd /d "%folder%"
if errorlevel 1 set status=1 & goto end

echo.
echo 2. ladder-values says what ladder will build from them:
echo.
"%bin%\ladder-values.exe" check
if errorlevel 1 set status=1 & goto end

echo.
echo 3. ladder writes the netlist vysledek.cir (silent when all goes well):
echo.
"%bin%\ladder.exe"
set status=%errorlevel%
if not %status%==0 goto end
type vysledek.cir

echo.
echo Done: the value files, the design record ladder-design.json and the netlist
echo vysledek.cir are in "%CD%". Open the netlist in a SPICE program
echo (ngspice vysledek.cir) to see the filter's attenuation from 5 Hz to 100 MHz.

:end
if defined window (
  echo.
  pause
)
exit /b %status%
