// Orbim: the three image planes of a texture.
//
// Every plane is row-major: the value of texel (x, y) is byte y * width + x.
// Alpha 255 is opaque and 0 transparent; a colour index points into the
// texture's palette.  Coordinates are not checked.
#pragma once

#include "orbim/data.h"
#include "orbim/export.h"

namespace Orbim {

namespace Detail {

// What the alpha image and the colour index image share: a size and one byte
// plane.  Each inherits it privately as an instance of its own (`Image` is the
// image itself), so the two stay unrelated types and each names its plane in
// its own words.
template <typename Image>
class ORBIM_API PlaneImage {
public:
    unsigned short GetWidth() const { return m_width; }
    unsigned short GetHeight() const { return m_height; }
    unsigned int GetNumber() const { return static_cast<unsigned int>(m_width) * m_height; }
    void GetValue(unsigned char* out, unsigned short x, unsigned short y) const;
    void SetValue(unsigned char value, unsigned short x, unsigned short y);
    void Clear();
    bool IsAvailable() const { return m_available; }

protected:
    void CreatePlane(unsigned short width, unsigned short height, unsigned char value);
    CData& Plane() { return m_plane; }
    const CData& Plane() const { return m_plane; }

private:
    bool m_available = false;
    unsigned short m_width = 0;
    unsigned short m_height = 0;
    CData m_plane;
};

}  // namespace Detail

class ORBIM_API CAlphaImage : private Detail::PlaneImage<CAlphaImage> {
public:
    CAlphaImage();
    CAlphaImage(const CAlphaImage& other);
    CAlphaImage& operator=(const CAlphaImage& other);
    virtual ~CAlphaImage();

    void Create(unsigned short width, unsigned short height, unsigned char value);
    using PlaneImage::Clear;

    using PlaneImage::GetHeight;
    using PlaneImage::GetValue;
    using PlaneImage::GetWidth;
    using PlaneImage::SetValue;
    CData& GetAlphaChannel() { return Plane(); }
    const CData& GetAlphaChannel() const { return Plane(); }

    using PlaneImage::IsAvailable;
};

class ORBIM_API CColorIndexImage : private Detail::PlaneImage<CColorIndexImage> {
public:
    CColorIndexImage();
    CColorIndexImage(const CColorIndexImage& other);
    CColorIndexImage& operator=(const CColorIndexImage& other);
    virtual ~CColorIndexImage();

    // Every index starts as 0.
    void Create(unsigned short width, unsigned short height);
    using PlaneImage::Clear;

    using PlaneImage::GetHeight;
    using PlaneImage::GetNumber;
    using PlaneImage::GetValue;
    using PlaneImage::GetWidth;
    using PlaneImage::SetValue;
    CData& GetColorIndexData() { return Plane(); }
    const CData& GetColorIndexData() const { return Plane(); }

    using PlaneImage::IsAvailable;
};

class ORBIM_API CDirectColorImage {
public:
    CDirectColorImage();
    CDirectColorImage(const CDirectColorImage& other);
    CDirectColorImage& operator=(const CDirectColorImage& other);
    virtual ~CDirectColorImage();

    void Create(unsigned short width, unsigned short height, unsigned char red, unsigned char green,
                unsigned char blue);
    void Clear();

    unsigned short GetWidth() const { return m_width; }
    unsigned short GetHeight() const { return m_height; }
    unsigned int GetNumber() const { return static_cast<unsigned int>(m_width) * m_height; }
    void GetValue(unsigned char* red, unsigned char* green, unsigned char* blue, unsigned short x,
                  unsigned short y) const;
    void SetValue(unsigned char red, unsigned char green, unsigned char blue, unsigned short x,
                  unsigned short y);
    CData& GetRedChannel() { return m_red; }
    const CData& GetRedChannel() const { return m_red; }
    CData& GetGreenChannel() { return m_green; }
    const CData& GetGreenChannel() const { return m_green; }
    CData& GetBlueChannel() { return m_blue; }
    const CData& GetBlueChannel() const { return m_blue; }

    bool IsAvailable() const { return m_available; }

private:
    bool m_available;
    unsigned short m_width;
    unsigned short m_height;
    CData m_red;
    CData m_green;
    CData m_blue;
};

}  // namespace Orbim
