#pragma once

#include "TolvaCore/Artwork/BoundedCache.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

namespace Tolva {

// Placeholder covers drawn from nothing but a text: the same text always gives the same picture (within
// this build). Every choice comes from a xorshift sequence seeded by the text's djb2 value. Generation
// keeps no shared state, so it may run on several threads; the cache is thread-safe.
class FakeArtworkGenerator {
public:
    enum class Style { glow = 0, shapes = 1, blobs = 2, fields = 3, minimal = 4 };
    enum class Harmony { analogous = 0, complementary = 1, triadic = 2, splitComplementary = 3, monochrome = 4 };

    // One placeholder's pseudo-random sequence (xorshift64 with shifts 13, 7, 17).
    class SeededGenerator {
    public:
        explicit SeededGenerator(std::uint64_t seed) : state_(seed) {}
        std::uint64_t next();
        double unit() { return static_cast<double>(next() % 10000) / 10000.0; }
        double range(double a, double b) { return a + (b - a) * unit(); }
        bool isEven() { return (next() & 1) == 0; }
        std::uint64_t choice(std::uint64_t k) { return next() % k; }
        std::uint64_t quarter() { return next() & 3; }

    private:
        std::uint64_t state_;
    };

    struct Palette {
        std::vector<QColor> colors;
        Harmony harmony = Harmony::analogous;
        double baseHue = 0; // degrees
        bool lightAccent = false;
        bool darkAccent = false;
        const QColor& operator[](std::size_t k) const { return colors[k % colors.size()]; }
    };

    static constexpr std::int64_t entryCost = 720LL * 720 * 4;
    static constexpr QSizeF size{720, 720};

    static std::uint64_t seed(const QString& text);
    static Palette palette(const QString& text);
    static Style style(const QString& text);
    // An image of the size in points at the main screen's scale; none when it cannot be rendered.
    static std::optional<QImage> generateArtwork(const QString& text, const QSizeF& size);

    // Text to image; at most 50 entries and 20 MiB of cost.
    BoundedCache<QString, QImage>& cache() { return cache_; }

private:
    BoundedCache<QString, QImage> cache_{50, 20LL * 1024 * 1024};
};

} // namespace Tolva
