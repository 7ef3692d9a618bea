// A small host for the real-window test: loads the built VST3, opens its
// editor as a top-level window at (0, 0) and takes commands on stdin, one a
// line, answering each with "ok" once the message thread has handled it:
//   size N    resize the editor to N x N
//   reopen    close the editor and open a new one (it re-reads the settings)
//   dump      print every parameter as "name=value|text"
//   quit
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> instance;
std::unique_ptr<juce::AudioProcessorEditor> editor;
juce::VST3PluginFormat format;

void openEditor (int side)
{
    editor.reset (instance->createEditorIfNeeded());
    if (editor == nullptr)
        return;
    editor->setName ("velmora-window-test");
    editor->setSize (side, side);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
}

void closeEditor()
{
    if (editor != nullptr)
        instance->editorBeingDeleted (editor.get());
    editor.reset();
}

void handle (const std::string& line)
{
    const juce::String command (line);
    if (command.startsWith ("size "))
    {
        if (editor != nullptr)
            editor->setSize (command.fromFirstOccurrenceOf (" ", false, false).getIntValue(),
                             command.fromFirstOccurrenceOf (" ", false, false).getIntValue());
    }
    else if (command == "reopen")
    {
        const int side = editor != nullptr ? editor->getWidth() : 560;
        closeEditor();
        openEditor (side);
    }
    else if (command == "dump")
    {
        for (auto* p : instance->getParameters())
            std::cout << p->getName (64) << "=" << p->getValue() << "|" << p->getCurrentValueAsText() << "\n";
    }
    else if (command == "quit")
    {
        closeEditor();
        juce::JUCEApplicationBase::quit();
    }
    std::cout << "ok " << line << std::endl;
}
} // namespace

// A JUCE application, so that JUCE installs its X error handlers: without a
// window manager some window properties do not exist, and Xlib's default
// handler would end the program at the first query of one.
class WindowHost : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "velmora-window-host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto bundle = commandLine.unquoted().trim();
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        if (types.isEmpty())
            return fail ("no plug-in in " + bundle);
        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        if (instance == nullptr)
            return fail ("cannot load: " + error);
        instance->prepareToPlay (48000.0, 512);
        openEditor (560);
        if (editor == nullptr)
            return fail ("no editor");
        std::cout << "ok open" << std::endl;

        reader = std::thread (
            []
            {
                std::string line;
                while (std::getline (std::cin, line))
                {
                    juce::MessageManager::callAsync ([line] { handle (line); });
                    if (line == "quit")
                        return;
                }
                juce::MessageManager::callAsync ([] { handle ("quit"); });
            });
    }

    void shutdown() override
    {
        closeEditor();
        if (reader.joinable())
            reader.join();
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    void systemRequestedQuit() override { quit(); }

private:
    void fail (const juce::String& message)
    {
        std::cerr << message << std::endl;
        setApplicationReturnValue (1);
        quit();
    }

    std::thread reader;
};

START_JUCE_APPLICATION (WindowHost)
