// The words of the spec language per scanner mode: the statement keywords and
// the value words that stand after them, in every accepted letter-case form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Scanner modes.  A keyword names the mode its line continues in.
enum class SpecMode {
  LineStart, Command, LineEnd, Continued, Strings, SegmentArg, Number, Bool, Enable, Fix,
  TagType, PutTarget, Media, CardRegion, AppType, Publisher,
};

struct KeywordHit {
  int token;
  int value;
  SpecMode next;       // mode after the word (its own mode for value words)
  std::size_t length;  // characters of the text that form the word
};

// The longest word of `mode` that `text` begins with; false when none does.
bool MatchKeyword(SpecMode mode, const char* text, std::size_t length, KeywordHit& hit);

// The words of a mode as the guide writes them (the first form of each row,
// in table order), for the messages that list what a statement takes.
std::vector<std::string> ModeWords(SpecMode mode);
// The words of `mode` nearest to `word`, letter case aside (a misspelling: a
// letter missing, added, changed or two swapped, up to a third of the word);
// empty when none is that near.
std::vector<std::string> NearestWords(SpecMode mode, std::string_view word);

// The keywords that may start a line of a section, named by the token of the
// section's keyword (tARM, tARMLTD, tROMSPEC, tPROPERTY, tAPPEND_PROPERTY,
// tRATING); with 0, outside every section, the section keywords.
std::vector<std::string> SectionKeywords(int sectionToken);
// The keywords of that section nearest to `word`, as NearestWords chooses.
std::vector<std::string> NearestKeywords(int sectionToken, std::string_view word);
