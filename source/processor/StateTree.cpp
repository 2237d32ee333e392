#include "processor/StateTree.h"

namespace blyx
{
    juce::ValueTree withoutDuplicateProperties (const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return {};

        juce::ValueTree result (tree.getType());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            if (! result.hasProperty (name))
                result.setProperty (name, tree.getProperty (name), nullptr);
        }

        // The depth is bounded by the text scan before the tree is built.
        for (const auto& child : tree)
            result.appendChild (withoutDuplicateProperties (child), nullptr);

        return result;
    }
} // namespace blyx
