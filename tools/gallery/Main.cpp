// velmora-gallery OUTPUT_FOLDER: renders every gallery section in the light
// and the dark palette at 1x and 2x into PNG files, headless, and prints
// where they are.
#include "Gallery.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File::getCurrentWorkingDirectory().getChildFile ("out/gallery");
    if (! folder.createDirectory())
    {
        std::cerr << "velmora-gallery: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The built-in palettes, whatever the user has saved: a settings file
    // that does not exist and is never written.
    vorla::ui::Theme theme (folder.getChildFile ("no-such.settings"));
    vorla::ui::KitLookAndFeel kitLook (theme);
    VelmoraLookAndFeel productLook (theme);
    gallery::Context context{ theme, kitLook, productLook };

    int written = 0;
    for (const bool light : { true, false })
    {
        theme.light = light;
        theme.palette = theme.paletteFor (light);
        kitLook.refresh();
        productLook.refresh();

        for (const auto& section : gallery::sections())
        {
            auto board = section.build (context);
            for (const int scale : { 1, 2 })
            {
                const auto image =
                    board->createComponentSnapshot (board->getLocalBounds(), true, static_cast<float> (scale));
                const auto file = folder.getChildFile (juce::String (section.name) + (light ? "-light" : "-dark") + "-"
                                                       + juce::String (scale) + "x.png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat png;
                if (! out.openedOk() || ! png.writeImageToStream (image, out))
                {
                    std::cerr << "velmora-gallery: cannot write " << file.getFullPathName() << "\n";
                    return 1;
                }
                std::cout << file.getFullPathName() << "\n";
                ++written;
            }
        }
    }
    std::cout << written << " pictures in " << folder.getFullPathName() << "\n";
    return 0;
}
