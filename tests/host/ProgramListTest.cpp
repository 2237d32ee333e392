#include "PluginHost.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

using namespace blyx::host;
using namespace Steinberg;

namespace
{
    // The plug-in's own component, as the VST3 host talks to it.
    Vst::IComponent* componentOf (const juce::AudioPluginInstance& instance)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        };

        Visitor visitor;
        instance.getExtensions (visitor);
        return visitor.component;
    }

    juce::String toString (const Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }
} // namespace

// What a VST3 host and Steinberg's validator read: the root unit's program list, each
// program in it named. JUCE's own host reports programs only through a program-change
// parameter, which the wrapper adds for two programs or more, so the list is read directly.
TEST (Vst3ProgramList, BothPluginsListOneProgramNamedDefault)
{
    for (const auto* bundleName : { "BLYX", "BLYX FX" })
    {
        SCOPED_TRACE (bundleName);
        const auto plugin = loadPlugin (bundleName);
        ASSERT_NE (plugin.instance, nullptr);

        auto* component = componentOf (*plugin.instance);
        ASSERT_NE (component, nullptr);
        Vst::IUnitInfo* units = nullptr;
        ASSERT_EQ (component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);
        ASSERT_NE (units, nullptr);

        ASSERT_EQ (units->getProgramListCount(), 1);
        Vst::ProgramListInfo list {};
        ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
        EXPECT_EQ (list.programCount, 1);

        Vst::UnitInfo root {};
        ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
        EXPECT_EQ (root.id, Vst::kRootUnitId);
        EXPECT_EQ (root.programListId, list.id);

        Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
        EXPECT_EQ (toString (name), "Default");
        units->release();
    }
}
