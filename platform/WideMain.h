#pragma once

// The wide entry point a program defines; main() in WideMain.cpp converts the arguments
// (platform::widenNative) and calls it. argv[argc] is null. As the Windows runtime would,
// main() first gives a closed standard descriptor to /dev/null and lets a write to a closed
// pipe or past the file size limit fail instead of ending the process.
int wmain(int argc, wchar_t** argv);
