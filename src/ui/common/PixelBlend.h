#pragma once

// The raster engine's blending arithmetic on premultiplied 32-bit pixels, for code that blends
// rows itself and must give exactly the pixels a painter would.

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build code for AVX2 beside the baseline, rows are blended eight pixels at
// a time on processors that have it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV20_PIXELS_AVX2 1
#endif

namespace kv20::pixels {

// x × a / 255 for the four 8-bit channels of x at once, rounded as the raster engine rounds.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// Premultiplied source over destination.
inline quint32 over(quint32 destination, quint32 source) {
    return source + byteMul(destination, 255 - (source >> 24));
}

#if defined(__SSE2__)
// byteMul() on four pixels at once: each channel times its 16-bit lane of alpha (the same alpha in
// both halves of a pixel's lane), rounded as byteMul() rounds.
inline __m128i byteMul4(__m128i pixels, __m128i alpha) {
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto multiply = [&](__m128i v) {
        v = _mm_mullo_epi16(v, alpha);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), half), 8);
    };
    const __m128i low = multiply(_mm_and_si128(pixels, mask));
    const __m128i high = multiply(_mm_and_si128(_mm_srli_epi16(pixels, 8), mask));
    return _mm_or_si128(low, _mm_slli_epi16(high, 8));
}

// over() on four pixels at once.
inline __m128i over4(__m128i destination, __m128i source) {
    __m128i keep = _mm_srli_epi32(source, 24);
    keep = _mm_sub_epi16(_mm_set1_epi16(0xff), _mm_or_si128(keep, _mm_slli_epi32(keep, 16)));
    return _mm_add_epi32(source, byteMul4(destination, keep));
}
#endif

#if defined(KV20_PIXELS_AVX2)
namespace avx2 {
inline bool available() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// byteMul4() and over4() on eight pixels.
__attribute__((target("avx2"))) inline __m256i byteMul8(__m256i pixels, __m256i alpha) {
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    __m256i low = _mm256_mullo_epi16(_mm256_and_si256(pixels, mask), alpha);
    low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(low, _mm256_srli_epi16(low, 8)), half), 8);
    __m256i high = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(pixels, 8), mask), alpha);
    high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(high, _mm256_srli_epi16(high, 8)), half), 8);
    return _mm256_or_si256(low, _mm256_slli_epi16(high, 8));
}

__attribute__((target("avx2"))) inline __m256i over8(__m256i destination, __m256i source) {
    __m256i keep = _mm256_srli_epi32(source, 24);
    keep = _mm256_sub_epi16(_mm256_set1_epi16(0xff), _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16)));
    return _mm256_add_epi32(source, byteMul8(destination, keep));
}

// Each of these blends the first n / 8 × 8 pixels of its row and says how many that was.
__attribute__((target("avx2"))) inline int overLine(quint32 *line, const quint32 *source, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x));
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + x), over8(dst, src));
    }
    return x;
}

__attribute__((target("avx2"))) inline int overLineAlpha(quint32 *line, const quint32 *source, int n, quint32 alpha) {
    const __m256i constant = _mm256_set1_epi16(short(alpha));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i src = byteMul8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + x)), constant);
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + x), over8(dst, src));
    }
    return x;
}

__attribute__((target("avx2"))) inline int veilLine(quint32 *line, quint32 *before, int n, quint32 colour,
                                                    quint32 keep) {
    const __m256i solid = _mm256_set1_epi32(int(colour));
    const __m256i alpha = _mm256_set1_epi16(short(keep));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(line + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(before + x), pixels);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(line + x), _mm256_add_epi32(solid, byteMul8(pixels, alpha)));
    }
    return x;
}
} // namespace avx2
#endif

// The rows below without AVX2: four pixels at a time where SSE2 is there, then one at a time.
namespace baseline {
inline void overLine(quint32 *line, const quint32 *source, int n) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), over4(dst, src));
    }
#endif
    for (; x < n; ++x)
        line[x] = over(line[x], source[x]);
}

inline void overLineAlpha(quint32 *line, const quint32 *source, int n, quint32 alpha) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i constant = _mm_set1_epi16(short(alpha));
    for (; x + 4 <= n; x += 4) {
        const __m128i src = byteMul4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x)), constant);
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), over4(dst, src));
    }
#endif
    for (; x < n; ++x)
        line[x] = over(line[x], byteMul(source[x], alpha));
}

inline void veilLine(quint32 *line, quint32 *before, int n, quint32 colour, quint32 keep) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i solid = _mm_set1_epi32(int(colour));
    const __m128i alpha = _mm_set1_epi16(short(keep));
    for (; x + 4 <= n; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(before + x), pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(line + x), _mm_add_epi32(solid, byteMul4(pixels, alpha)));
    }
#endif
    for (; x < n; ++x) {
        before[x] = line[x];
        line[x] = colour + byteMul(line[x], keep);
    }
}
} // namespace baseline

// over() for n pixels.
inline void overLine(quint32 *line, const quint32 *source, int n) {
    int x = 0;
#if defined(KV20_PIXELS_AVX2)
    if (n >= 8 && avx2::available())
        x = avx2::overLine(line, source, n);
#endif
    baseline::overLine(line + x, source + x, n - x);
}

// A row over n pixels at a constant alpha (0..255, the raster engine's 0..256 opacity times 255
// over 256): each source pixel scaled by it, then over the destination.
inline void overLineAlpha(quint32 *line, const quint32 *source, int n, quint32 alpha) {
    if (alpha >= 255) {
        overLine(line, source, n);
        return;
    }
    int x = 0;
#if defined(KV20_PIXELS_AVX2)
    if (n >= 8 && avx2::available())
        x = avx2::overLineAlpha(line, source, n, alpha);
#endif
    baseline::overLineAlpha(line + x, source + x, n - x, alpha);
}

// A solid premultiplied colour over n pixels whose 255 - alpha is `keep`: colour +
// byteMul(pixel, keep). The pixels as they were go to `before` on the way.
inline void veilLine(quint32 *line, quint32 *before, int n, quint32 colour, quint32 keep) {
    int x = 0;
#if defined(KV20_PIXELS_AVX2)
    if (n >= 8 && avx2::available())
        x = avx2::veilLine(line, before, n, colour, keep);
#endif
    baseline::veilLine(line + x, before + x, n - x, colour, keep);
}

// Which of n pixels (n at most 64) differ between two rows: bit x set where a[x] != b[x].
inline quint64 differing(const quint32 *a, const quint32 *b, int n) {
    quint64 mask = 0;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
        const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x)));
        mask |= quint64(~_mm_movemask_ps(_mm_castsi128_ps(same)) & 0xf) << x;
    }
#endif
    for (; x < n; ++x)
        mask |= quint64(a[x] != b[x]) << x;
    return mask;
}

} // namespace kv20::pixels
