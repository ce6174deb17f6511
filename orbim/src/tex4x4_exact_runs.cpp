// The hash table of exactly matching runs.
#include "tex4x4_exact_runs.h"

#include <algorithm>

namespace Orbim::Tex4x4 {

namespace {

constexpr unsigned kFirstSlots = 1024;

uint64_t Mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// The hash of k colours: their bytes packed into two words.
uint64_t HashOf(const Rgb* run, unsigned k)
{
    uint64_t words[2] = {k, 0};
    for (unsigned j = 0; j < k; ++j) {
        const uint8_t v[3] = {run[j].r, run[j].g, run[j].b};
        for (unsigned c = 0; c < 3; ++c) {
            const unsigned byte = 3 * j + c + 1;
            words[byte / 8] |= uint64_t(v[c]) << (8 * (byte % 8));
        }
    }
    return Mix(words[0] ^ Mix(words[1]));
}

// A position takes part in runs of k entries once all of them are placed; a
// run of none still needs a position below the count.
bool Placed(unsigned pos, unsigned k, unsigned count) { return pos + std::max(k, 1u) <= count; }

}  // namespace

// The slot holding `run`, or the empty slot where it would go.
ExactRuns::Slot& ExactRuns::Probe(Table& table, const Rgb* run, unsigned k, uint64_t hash) const
{
    const size_t mask = table.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = table.slots[i];
        if (slot.pos == kEmpty ||
            (slot.check == uint32_t(hash >> 32) && RunMatches(run, k, palette_, slot.pos, {})))
            return slot;
    }
}

// A run already in the table is there at a smaller position: that one stays.
void ExactRuns::Insert(Table& table, unsigned k, uint32_t pos) const
{
    Rgb run[kBlockColors];
    palette_.GetRun(pos, k, run);
    const uint64_t hash = HashOf(run, k);
    Slot& slot = Probe(table, run, k, hash);
    if (slot.pos == kEmpty) slot = {pos, uint32_t(hash >> 32)}, ++table.used;
}

void ExactRuns::Fill(Table& table, unsigned k)
{
    for (; Placed(table.next, k, count_); table.next += 2) {
        // Kept at most half full, so that probes stay short.
        if (2 * (table.used + 1) > table.slots.size()) {
            std::vector<Slot> old(std::max<size_t>(kFirstSlots, 2 * table.slots.size()),
                                  Slot{kEmpty, 0});
            old.swap(table.slots);
            table.used = 0;
            for (const Slot& slot : old)
                if (slot.pos != kEmpty) Insert(table, k, slot.pos);
        }
        Insert(table, k, table.next);
    }
}

void ExactRuns::Grow(unsigned count)
{
    count_ = count;
    for (unsigned k = 0; k <= kBlockColors; ++k)
        if (tables_[k].made) Fill(tables_[k], k);
}

int ExactRuns::Find(const Rgb* run, unsigned k)
{
    Table& table = tables_[k];
    if (!table.made) table.made = true, Fill(table, k);
    if (table.slots.empty()) return -1;
    const Slot& slot = Probe(table, run, k, HashOf(run, k));
    return slot.pos == kEmpty ? -1 : int(slot.pos);
}

}  // namespace Orbim::Tex4x4
