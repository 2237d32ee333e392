#pragma once

#include <array>
#include <cstddef>

namespace blyx
{
    // A list whose storage is part of its type, so that the audio thread can fill it block
    // after block without ever touching the heap. When it is full, further events are
    // dropped; the preview's lists hold over four bars of events, more than a host block spans.
    template <typename Event, size_t Capacity>
    class FixedEventList
    {
    public:
        static constexpr size_t capacity = Capacity;

        // False when the list is full and the event was dropped.
        bool push (const Event& event) noexcept
        {
            if (count == Capacity)
                return false;

            events[count++] = event;
            return true;
        }

        void clear() noexcept { count = 0; }

        size_t size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }

        const Event& operator[] (size_t index) const noexcept { return events[index]; }

        const Event* begin() const noexcept { return events.data(); }
        const Event* end() const noexcept { return events.data() + count; }

        // Insertion sort: stable and in place, and quick on the nearly sorted lists a block
        // produces.
        template <typename Less>
        void sortStable (Less less) noexcept
        {
            for (size_t i = 1; i < count; ++i)
            {
                const Event moving = events[i];
                size_t j = i;

                while (j > 0 && less (moving, events[j - 1]))
                {
                    events[j] = events[j - 1];
                    --j;
                }

                events[j] = moving;
            }
        }

    private:
        std::array<Event, Capacity> events {};
        size_t count = 0;
    };
} // namespace blyx
