// The check of a command line against the keys a program knows: an unknown
// key or a stray word is refused with a hint instead of being ignored.
#pragma once

#include <string>
#include <vector>

// The problem with `args` (the arguments after the program's name), or empty
// when every argument is a known key ("-Key", "/Key", "-Key:value", letter
// case ignored). Long forms ("--help") are the caller's and are skipped.
// The problem names the argument and, when one is close, the known key meant:
//   unknown option '-Retrys:3'; did you mean '-Retries'?
std::string CommandLineProblem(const std::vector<std::string>& args, const std::vector<std::string>& knownKeys);
