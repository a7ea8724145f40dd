#pragma once
// The desktop clipboard, as UTF-8 text. Needs a desktop window: with only a
// window-less one the clipboard is empty and cannot be set.

#include <string>

namespace zv {

std::string clipboardText();
bool setClipboardText(const std::string& utf8);

}  // namespace zv
