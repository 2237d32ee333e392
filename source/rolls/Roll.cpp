/*
 * Decides when two rolls count as the same recipe, which the store relies on to refuse duplicates
 * and find entries to remove.
 */
#include "rolls/Roll.h"

namespace blyx
{
    bool Roll::operator== (const Roll& other) const
    {
        // Floats must match exactly, so densities 0.5 and 0.501 are different rolls. A new recipe
        // field left out here would make add drop rolls differing only in it.
        return seed == other.seed
               && density == other.density
               && length == other.length
               && slide == other.slide
               && swing == other.swing
               && key == other.key
               && scale == other.scale
               && octave == other.octave
               && range == other.range
               && bars == other.bars
               && genre == other.genre;
    }
} // namespace blyx
