// File names on the original system are case-insensitive: users carry over
// directories with "CIVK.DAT" or "Vysledek.CIR" in them.
#pragma once

#include <string>
#include <vector>

namespace ladder {

// The entries of `name`'s directory that match it case-insensitively
// (with the directory in front, as in `name`); `name` alone when it exists
// as spelled.
std::vector<std::string> DosNameVariants(const std::string& name);

// `name` itself when it exists; otherwise the one entry of its directory
// that matches it case-insensitively; `name` again when there is none, or
// more than one and so no single answer.
std::string ResolveDosName(const std::string& name);

}  // namespace ladder
