// The image planes of a texture: alpha, colour index and direct colour.
//
// Each image is a size plus one or three row-major byte planes (the alpha and
// colour index images share one implementation of theirs); texel (x, y)
// lives at y * width + x, with the 16-bit coordinates widened to 32 bits so a
// 1024 x 1024 picture addresses correctly.  Copies are deep (the planes copy
// their buffers) and assignment clears before copying.

#include "orbim/image.h"

namespace Orbim {

namespace {

unsigned int TexelOffset(unsigned short width, unsigned short x, unsigned short y)
{
    return static_cast<unsigned int>(y) * width + x;
}

unsigned int PlaneSize(unsigned short width, unsigned short height)
{
    return static_cast<unsigned int>(width) * height;
}

}  // namespace

namespace Detail {

template <typename Image>
void PlaneImage<Image>::CreatePlane(unsigned short width, unsigned short height,
                                    unsigned char value)
{
    m_width = width;
    m_height = height;
    m_plane.Create(PlaneSize(width, height), value);
    m_available = true;
}

template <typename Image>
void PlaneImage<Image>::Clear()
{
    m_width = m_height = 0;
    m_plane.Clear();
    m_available = false;
}

template <typename Image>
void PlaneImage<Image>::GetValue(unsigned char* out, unsigned short x, unsigned short y) const
{
    *out = m_plane[TexelOffset(m_width, x, y)];
}

template <typename Image>
void PlaneImage<Image>::SetValue(unsigned char value, unsigned short x, unsigned short y)
{
    m_plane[TexelOffset(m_width, x, y)] = value;
}

template class PlaneImage<CAlphaImage>;
template class PlaneImage<CColorIndexImage>;

}  // namespace Detail

CAlphaImage::CAlphaImage() = default;

CAlphaImage::CAlphaImage(const CAlphaImage& other) = default;

CAlphaImage& CAlphaImage::operator=(const CAlphaImage& other) = default;

CAlphaImage::~CAlphaImage() = default;

void CAlphaImage::Create(unsigned short width, unsigned short height, unsigned char value)
{
    CreatePlane(width, height, value);
}

CColorIndexImage::CColorIndexImage() = default;

CColorIndexImage::CColorIndexImage(const CColorIndexImage& other) = default;

CColorIndexImage& CColorIndexImage::operator=(const CColorIndexImage& other) = default;

CColorIndexImage::~CColorIndexImage() = default;

void CColorIndexImage::Create(unsigned short width, unsigned short height)
{
    CreatePlane(width, height, 0);
}

CDirectColorImage::CDirectColorImage() : m_available(false), m_width(0), m_height(0) {}

CDirectColorImage::CDirectColorImage(const CDirectColorImage& other) = default;

CDirectColorImage& CDirectColorImage::operator=(const CDirectColorImage& other) = default;

CDirectColorImage::~CDirectColorImage() = default;

void CDirectColorImage::Create(unsigned short width, unsigned short height, unsigned char red,
                               unsigned char green, unsigned char blue)
{
    m_width = width;
    m_height = height;
    const unsigned int size = PlaneSize(width, height);
    m_red.Create(size, red);
    m_green.Create(size, green);
    m_blue.Create(size, blue);
    m_available = true;
}

void CDirectColorImage::Clear()
{
    m_width = m_height = 0;
    m_red.Clear();
    m_green.Clear();
    m_blue.Clear();
    m_available = false;
}

void CDirectColorImage::GetValue(unsigned char* red, unsigned char* green, unsigned char* blue,
                                 unsigned short x, unsigned short y) const
{
    const unsigned int offset = TexelOffset(m_width, x, y);
    *red = m_red[offset];
    *green = m_green[offset];
    *blue = m_blue[offset];
}

void CDirectColorImage::SetValue(unsigned char red, unsigned char green, unsigned char blue,
                                 unsigned short x, unsigned short y)
{
    const unsigned int offset = TexelOffset(m_width, x, y);
    m_red[offset] = red;
    m_green[offset] = green;
    m_blue[offset] = blue;
}

}  // namespace Orbim
