// The namespace a prefix stands for when a part uses it without declaring it.
#pragma once

#include <string>
#include <string_view>

// The namespace name OpenDocument writers bind a prefix to ("draw" gives
// "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"); for a prefix they do not
// use, a name of our own that says the prefix was undeclared.
std::string NamespaceForUndeclaredPrefix(std::string_view prefix);
