// The digest step: keyed digests of the finished image's blocks, tables and
// static modules, written into the image and its header.
#pragma once

// With buildFlag the module and banner digests are computed as well; without
// it (modify mode) blocks touching an encrypted module keep their entries.
bool DigestStep(const char* romPath, bool buildFlag);
