// Orbim: the two value arrays every other container is built from.
//
// CData is a plain byte array; CByteData an array of 1-, 2- or 4-byte unsigned
// elements stored little-endian.  Both own their buffer, copy it deeply, and
// check no index: callers keep within the size.
#pragma once

#include <memory>

#include "orbim/export.h"

namespace Orbim {

class ORBIM_API CData {
public:
    CData();
    CData(const CData& other);
    CData& operator=(const CData& other);
    virtual ~CData();

    // Frees the old buffer and makes `size` bytes, all `value`.
    void Create(unsigned int size, unsigned char value);
    void Clear();
    // Resizes keeping the first bytes: shrinking zeroes the cut tail and keeps
    // the buffer, growing (or an equal size) reallocates and zero-fills.
    void ChangeNumber(unsigned int number);

    unsigned int GetByteSize() const { return m_byteSize; }
    unsigned char* GetpData() const { return m_data.get(); }
    unsigned char& operator[](unsigned int i) { return m_data[i]; }
    const unsigned char& operator[](unsigned int i) const { return m_data[i]; }
    void GetValue(unsigned char* out, unsigned int i) const { *out = m_data[i]; }
    void SetValue(unsigned char value, unsigned int i) const { m_data[i] = value; }

    // Orders bytes first..last (inclusive) exactly as a selection sort that
    // takes the earliest extreme byte and exchanges it into place would, and
    // applies the same exchanges to `companion` when it is not null.  The tie
    // order is part of the result: palette reduction picks by position.
    void QuickSortTopDown(unsigned int* companion, unsigned int first, unsigned int last,
                          bool descending);

    bool IsAvailable() const { return m_available; }

private:
    bool m_available;
    unsigned int m_byteSize;
    std::unique_ptr<unsigned char[]> m_data;
};

class ORBIM_API CByteData {
public:
    CByteData();
    CByteData(const CByteData& other);
    CByteData& operator=(const CByteData& other);
    virtual ~CByteData();

    // `width` is 1, 2 or 4 bytes per element; every element is set to `value`
    // cut to that width (a zero value clears any width).
    void Create(unsigned char width, unsigned int number, unsigned int value);
    void Clear();

    unsigned char GetByteCount() const { return m_width; }
    unsigned int GetNumber() const { return m_number; }
    unsigned char* GetpData() const { return m_data.get(); }
    // Byte access into the buffer, not element access.
    unsigned char& operator[](unsigned int i) { return m_data[i]; }
    const unsigned char& operator[](unsigned int i) const { return m_data[i]; }
    // Element i zero-extended; an unsupported width leaves *out untouched.
    void GetValue(unsigned int* out, unsigned int i) const;
    // Stores the low bits of `value` that fit the width; other widths do nothing.
    void SetValue(unsigned int value, unsigned int i);

    bool IsAvailable() const { return m_available; }

private:
    bool m_available;
    unsigned int m_byteSize;
    unsigned char m_width;
    unsigned int m_number;
    std::unique_ptr<unsigned char[]> m_data;
};

}  // namespace Orbim
