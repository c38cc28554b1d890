// The few things the preview needs from the system, as UTF-8 everywhere.
#pragma once

#include <string>
#include <vector>

namespace preview {

// The program's arguments as UTF-8 (on Windows taken from the wide command line).
std::vector<std::string> utf8Arguments(int argc, char** argv);
bool isFile(const std::string& path);
bool isDirectory(const std::string& path);
// True when standard error goes to a terminal (progress then rewrites one line).
bool stderrIsTerminal();
// Creates one folder; true when it exists afterwards.
bool makeDirectory(const std::string& path);

}  // namespace preview
