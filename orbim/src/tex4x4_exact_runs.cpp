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

uint64_t ExactRuns::HashAt(unsigned pos, unsigned k) const
{
    Rgb run[kBlockColors];
    for (unsigned j = 0; j < k; ++j) run[j] = palette_.Get(pos + j);
    return HashOf(run, k);
}

void ExactRuns::Insert(Table* table, unsigned k, uint32_t pos, uint64_t hash)
{
    const size_t mask = table->slots.size() - 1;
    Rgb run[kBlockColors];
    for (unsigned j = 0; j < k; ++j) run[j] = palette_.Get(pos + j);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = table->slots[i];
        if (slot.pos == kEmpty) {
            slot = {pos, uint32_t(hash >> 32)};
            ++table->used;
            return;
        }
        // The run is there already, at a smaller position: that one stays.
        if (slot.check == uint32_t(hash >> 32) && RunMatches(run, k, palette_, slot.pos, {}))
            return;
    }
}

void ExactRuns::Fill(Table* table, unsigned k)
{
    for (; Placed(table->next, k, count_); table->next += 2) {
        // Kept at most half full, so that probes stay short.
        if (2 * (table->used + 1) > table->slots.size()) {
            std::vector<Slot> old(std::max<size_t>(kFirstSlots, 2 * table->slots.size()),
                                  Slot{kEmpty, 0});
            old.swap(table->slots);
            table->used = 0;
            for (const Slot& slot : old)
                if (slot.pos != kEmpty) Insert(table, k, slot.pos, HashAt(slot.pos, k));
        }
        Insert(table, k, table->next, HashAt(table->next, k));
    }
}

void ExactRuns::Grow(unsigned count)
{
    count_ = count;
    for (unsigned k = 0; k <= kBlockColors; ++k)
        if (tables_[k].made) Fill(&tables_[k], k);
}

int ExactRuns::Find(const Rgb* run, unsigned k)
{
    Table& table = tables_[k];
    if (!table.made) table.made = true, Fill(&table, k);
    if (table.slots.empty()) return -1;
    const uint64_t hash = HashOf(run, k);
    const size_t mask = table.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = table.slots[i];
        if (slot.pos == kEmpty) return -1;
        if (slot.check == uint32_t(hash >> 32) && RunMatches(run, k, palette_, slot.pos, {}))
            return int(slot.pos);
    }
}

}  // namespace Orbim::Tex4x4
