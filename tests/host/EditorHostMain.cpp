#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <iostream>
#include <memory>
#include <string>

// Opens one VST3 bundle's editor in a window of its own, as a DAW does, for the end-to-end
// tests to drive with a real pointer. It talks over stdin and stdout, one line each:
//   it prints  "window <X11 id>"  once the editor is on screen,
//   "seed"  prints  "seed <n>"  from the state the host would save with its project,
//   "quit"  closes the editor and ends the program.
// The program knows the plug-in only through its bundle.
namespace
{
    // Xlib's default error handler ends the program, and without a window manager opening a
    // plug-in's editor causes a harmless error (BadAtom: a window-manager property whose atom
    // was never made). JUCE installs a forgiving handler only inside a JUCEApplication, so a
    // host without one sets its own; it is the libX11 JUCE opens, so the handler is shared.
    using ErrorHandler = int (*) (void* display, void* event);

    int ignoreXError (void*, void*)
    {
        return 0;
    }

    void installXErrorHandler()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;

        using InitThreads = int (*)();
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        // The plug-in's own copy of JUCE opens a second display connection on this process,
        // and Xlib must be told about threads before its first call.
        if (auto* initThreads = reinterpret_cast<InitThreads> (dlsym (x11, "XInitThreads")))
            initThreads();
        if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setErrorHandler (ignoreXError);
    }

    // JUCE's VST3 host wraps the plug-in component's own state, base64-encoded, in an element
    // "IComponent"; the seed is a property of the plug-in's own XML inside it.
    juce::String savedSeed (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        const auto head = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        const auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock own;
        if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
            return "none";
        const auto state = juce::AudioProcessor::getXmlFromBinary (own.getData(), static_cast<int> (own.getSize()));
        if (state == nullptr || ! state->hasAttribute ("blyxSeed"))
            return "none";
        return state->getStringAttribute ("blyxSeed");
    }

    class EditorWindow : public juce::DocumentWindow
    {
    public:
        explicit EditorWindow (juce::AudioProcessorEditor& editor)
            : juce::DocumentWindow ("BLYX editor host", juce::Colours::black, 0, true)
        {
            // With no window manager a native title bar is no bar at all, so the editor's
            // top-left corner is the window's.
            setUsingNativeTitleBar (true);
            setContentNonOwned (&editor, true);
            setTopLeftPosition (40, 40);
            setVisible (true);
        }
    };

    class StdinReader : public juce::Thread
    {
    public:
        std::function<void (juce::String)> onLine;

        StdinReader()
            : juce::Thread ("stdin")
        {
        }

        void run() override
        {
            std::string line;
            while (! threadShouldExit() && std::getline (std::cin, line))
                juce::MessageManager::callAsync ([this, text = juce::String (line).trim()]
                                                 { onLine (text); });
            juce::MessageManager::callAsync ([this]
                                             { onLine ("quit"); });
        }
    };

    std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::String& path, juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        if (found.size() != 1)
        {
            error = path + " holds " + juce::String (found.size()) + " plug-ins";
            return {};
        }
        return format.createInstanceFromDescription (*found[0], 44100.0, 512, error);
    }

    void say (const juce::String& line)
    {
        std::cout << line << std::endl;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: blyx_editor_host <bundle.vst3>" << std::endl;
        return 2;
    }

    installXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String error;
    auto instance = loadBundle (juce::String (argv[1]), error);
    if (instance == nullptr)
    {
        std::cerr << "cannot load " << argv[1] << ": " << error << std::endl;
        return 1;
    }
    instance->prepareToPlay (44100.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "the plug-in opened no editor" << std::endl;
        return 1;
    }
    auto window = std::make_unique<EditorWindow> (*editor);

    // The plug-in attaches its own X window once the host's is mapped; give it a few
    // message-loop turns to draw before telling the test to look.
    juce::Timer::callAfterDelay (1000, [&window]
                                 {
                                     const auto id = reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle());
                                     say ("window " + juce::String (id)); });

    StdinReader reader;
    reader.onLine = [&] (const juce::String& command)
    {
        if (command == "seed")
            say ("seed " + savedSeed (*instance));
        else if (command == "quit")
            juce::MessageManager::getInstance()->stopDispatchLoop();
        else if (command.isNotEmpty())
            say ("unknown command " + command);
    };
    reader.startThread();

    juce::MessageManager::getInstance()->runDispatchLoop();

    window = nullptr;
    editor = nullptr;
    instance->releaseResources();
    instance = nullptr;
    // The reader may sit in getline for good; the process ends without waiting for it.
    std::_Exit (0);
}
