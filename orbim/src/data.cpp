// The byte array and the element array under every container of the library.
//
// Both own a buffer from the global allocator and copy it deeply.  A byte
// array of size 0 has no buffer after construction, Clear or a copy, which is
// why assigning an empty array leaves the target not available: assignment
// clears first and then copies only a buffer that exists.

#include "orbim/data.h"

#include <algorithm>
#include <cstring>

#include "selection_sort.h"

namespace Orbim {

namespace {

// A size of 0 gives null rather than a zero-length buffer, so memcpy is not reached with the null
// pointer an empty array may hold.
std::unique_ptr<unsigned char[]> Duplicate(const unsigned char* data, unsigned int size)
{
    if (size == 0) return nullptr;
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    std::memcpy(copy.get(), data, size);
    return copy;
}

}  // namespace

CData::CData() : m_available(false), m_byteSize(0) {}

// Unlike assignment, this keeps the availability flag of an empty source: a copy of an array made
// with Create(0, v) is still available.
CData::CData(const CData& other)
    : m_available(other.m_available),
      m_byteSize(other.m_byteSize),
      m_data(Duplicate(other.m_data.get(), other.m_byteSize))
{
}

CData& CData::operator=(const CData& other)
{
    // Clear would free the very buffer about to be copied, so self-assignment has to leave first.
    if (this == &other) return *this;
    Clear();
    if (other.m_byteSize == 0) return *this;
    m_data = Duplicate(other.m_data.get(), other.m_byteSize);
    m_byteSize = other.m_byteSize;
    m_available = other.m_available;
    return *this;
}

CData::~CData() = default;

void CData::Create(unsigned int size, unsigned char value)
{
    m_data.reset();
    if (size != 0) {
        m_data.reset(new unsigned char[size]);
        std::memset(m_data.get(), value, size);
    }
    m_byteSize = size;
    // Set for size 0 too: an array created empty counts as available although it has no buffer.
    m_available = true;
}

void CData::Clear()
{
    m_data.reset();
    m_byteSize = 0;
    m_available = false;
}

// Resizes while keeping the leading bytes; new bytes are 0. The availability flag is not touched,
// so an array that was never created stays unavailable even after growing.
void CData::ChangeNumber(unsigned int number)
{
    if (number < m_byteSize) {
        // Shrinking keeps the buffer and its address, and only zeroes the dropped tail. Any other
        // call, even with an unchanged number, moves the bytes to a new buffer, so pointers from
        // GetpData go stale.
        std::memset(m_data.get() + number, 0, m_byteSize - number);
        m_byteSize = number;
        return;
    }
    std::unique_ptr<unsigned char[]> grown(number != 0 ? new unsigned char[number]() : nullptr);
    if (m_byteSize != 0) std::memcpy(grown.get(), m_data.get(), m_byteSize);
    m_data = std::move(grown);
    m_byteSize = number;
}

// Both bounds are inclusive: the palette sort passes 0 and number - 1, with an identity list as
// companion that it afterwards reads as the new order.
void CData::QuickSortTopDown(unsigned int* companion, unsigned int first, unsigned int last,
                             bool descending)
{
    SelectionSortBytes(m_data.get(), companion, first, last, descending);
}

CByteData::CByteData() : m_available(false), m_byteSize(0), m_width(0), m_number(0) {}

CByteData::CByteData(const CByteData& other)
    : m_available(other.m_available),
      m_byteSize(other.m_byteSize),
      m_width(other.m_width),
      m_number(other.m_number),
      m_data(Duplicate(other.m_data.get(), other.m_byteSize))
{
}

CByteData& CByteData::operator=(const CByteData& other)
{
    if (this == &other) return *this;
    Clear();
    m_data = Duplicate(other.m_data.get(), other.m_byteSize);
    m_byteSize = other.m_byteSize;
    m_width = other.m_width;
    m_number = other.m_number;
    // Copied even when the source is empty, so here, unlike in CData, an available empty array
    // stays available.
    m_available = other.m_available;
    return *this;
}

CByteData::~CByteData() = default;

void CByteData::Create(unsigned char width, unsigned int number, unsigned int value)
{
    m_byteSize = width * number;
    m_width = width;
    m_number = number;
    m_data.reset(m_byteSize != 0 ? new unsigned char[m_byteSize]() : nullptr);
    m_available = true;
    if (width == 1 || value == 0) {
        if (m_byteSize != 0) std::memset(m_data.get(), value & 0xFF, m_byteSize);
        return;
    }
    // Other widths, such as 3, keep the zeroed buffer whatever the value, since SetValue ignores
    // them.
    if (width != 2 && width != 4) return;
    for (unsigned int i = 0; i < number; ++i) SetValue(value, i);
}

void CByteData::Clear()
{
    m_data.reset();
    m_byteSize = 0;
    m_width = 0;
    m_number = 0;
    m_available = false;
}

// Elements are little-endian at their natural width, whatever the host order.
void CByteData::GetValue(unsigned int* out, unsigned int i) const
{
    // For an unsupported width the caller's value stays as it was. The index is not checked.
    if (m_width != 1 && m_width != 2 && m_width != 4) return;
    const unsigned char* element = m_data.get() + i * m_width;
    unsigned int value = 0;
    // Runs from the highest byte down: bytes 34 12 (hex) at width 2 give 0x12, then 0x1234.
    for (unsigned int b = m_width; b-- > 0;) value = (value << 8) | element[b];
    *out = value;
}

void CByteData::SetValue(unsigned int value, unsigned int i)
{
    if (m_width != 1 && m_width != 2 && m_width != 4) return;
    unsigned char* element = m_data.get() + i * m_width;
    // Bits above the width are dropped: 0x12345 at width 2 is stored as 45 23 (hex).
    for (unsigned int b = 0; b < m_width; ++b)
        element[b] = static_cast<unsigned char>(value >> (8 * b));
}

}  // namespace Orbim
