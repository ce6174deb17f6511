// Reading a list file: every line's work is handed to the image writer.
#pragma once

// `text` is the whole list file, NUL-terminated; `listPath` is used in messages.
// The ROM file must be the current output file and the image writer prepared.
bool ReadListFile(const char* text, const char* listPath);
