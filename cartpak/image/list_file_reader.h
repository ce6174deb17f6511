// Reading a list file: every line's work is handed to the image writer.
#pragma once

class ImageWriter;

// `text` is the whole list file, NUL-terminated; `listPath` is used in
// messages.  Every line's work goes to `writer`.
bool ReadListFile(const char* text, const char* listPath, ImageWriter& writer);
