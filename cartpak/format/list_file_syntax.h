// The lines of a list file, as the list phase writes them and the image phase
// reads them back (see listphase/list_file_writer.cpp for a whole file).  Every
// written line ends in CR LF; the reader scans fields with fixed widths.
#pragma once

#include <cstddef>

// A quoted field holds at most this many characters, none of them a quote or
// a line break; the scan formats below take exactly that many.
#define CARTPAK_LIST_FIELD_MAX 1024
constexpr std::size_t kListFieldMax = CARTPAK_LIST_FIELD_MAX;

// The host path of the item that stands for the file allocation table: the
// image writer makes the table instead of copying a host file.
constexpr const char* kFileAllocPath = "*FILEALLOC";

// A line the image phase cannot read (list path, line number).
constexpr const char* kListWrongFormatMessage = "Wrong format list file '%s' line:%d";

// What the list phase writes.
constexpr const char* kListKindLine = "#ZLF --- ZEBROM List File\r\n";
constexpr const char* kListTopLine = "T,\"%s\"\r\n";
constexpr const char* kListVersionLine = "V,%s\r\n";
constexpr const char* kListVersion = "1.1";
constexpr const char* kListHeaderLine = "H,\"%s\",\"%s\",%lu\r\n";
constexpr const char* kListArmLine = "%c,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"\r\n";
constexpr const char* kListImagesComment = "\r\n# File Images\r\n";
constexpr const char* kListFileLine = "F,%08lx,%08lx,%02lx,%04lx,%04lx,\"%s\",\"%s\",%08lx,%lu,%d\r\n";
constexpr const char* kListDllLine = "D,%04lx,\"%s\",%c\r\n";
constexpr const char* kListPadLine = "P,%08lx,%08lx,%02lx\r\n";
constexpr const char* kListEndLine = "#\r\n";

// What the image phase reads back: the T, H, F and P lines.
#define CARTPAK_LIST_TEXT2(n) #n
#define CARTPAK_LIST_TEXT(n) CARTPAK_LIST_TEXT2(n)
#define CARTPAK_LIST_QUOTED "\"%" CARTPAK_LIST_TEXT(CARTPAK_LIST_FIELD_MAX) "[^\"\n]\""
constexpr const char* kListTopScan = "T," CARTPAK_LIST_QUOTED;
constexpr const char* kListHeaderScan = "H," CARTPAK_LIST_QUOTED "," CARTPAK_LIST_QUOTED ",%lu";
constexpr const char* kListFileScan =
    "F,%08lx,%08lx,%02lx,%04lx,%04lx," CARTPAK_LIST_QUOTED "," CARTPAK_LIST_QUOTED ",%08lx,%lu,%lu";
constexpr const char* kListPadScan = "P,%08lx,%08lx,%02lx";
#undef CARTPAK_LIST_QUOTED
#undef CARTPAK_LIST_TEXT
#undef CARTPAK_LIST_TEXT2
