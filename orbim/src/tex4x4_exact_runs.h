// Finding a run among the placed block palettes when sharing allows no
// tolerance: the first even position whose entries equal the run's colours.
// Equal runs have equal hashes, so a hash table of the runs that start at
// each even position leads to the answer in a probe or two, where a box
// search of the k-d forest walks every one of its trees for a run that is
// not there (most runs of a busy picture).
#pragma once

#include <cstdint>
#include <vector>

#include "tex4x4_share.h"

namespace Orbim::Tex4x4 {

class ExactRuns {
public:
    explicit ExactRuns(Channels palette) : palette_(palette) {}

    // Entries below `count` are now placed (count only grows).
    void Grow(unsigned count);

    // What FindRunByScan finds without tolerance: the first even position p
    // with p + k <= count whose k entries equal `run`, or -1.  k is at most
    // kBlockColors.
    int Find(const Rgb* run, unsigned k);

private:
    // A position and the upper half of its run's hash, which settles most
    // unequal runs without reading the palette.
    struct Slot {
        uint32_t pos;
        uint32_t check;
    };
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // The first position of every distinct run of k entries, by the run's
    // hash, open addressed; positions from `next` on are not in yet.  Made
    // on the first lookup of a run of k colours: a picture's blocks mostly
    // look up one or two run lengths.
    struct Table {
        std::vector<Slot> slots;
        unsigned used = 0, next = 0;
        bool made = false;
    };

    void Fill(Table& table, unsigned k);
    void Insert(Table& table, unsigned k, uint32_t pos) const;
    Slot& Probe(Table& table, const Rgb* run, unsigned k, uint64_t hash) const;

    Channels palette_;
    unsigned count_ = 0;
    Table tables_[kBlockColors + 1];  // by run length
};

}  // namespace Orbim::Tex4x4
