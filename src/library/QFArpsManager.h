#pragma once

#include "core/QFConstants.h"
#include "core/qfl/ListenerList.h"
#include "performance/QFArpSequencerType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <set>

class QFLibraryContext;
class QFLayer;

/** The arpeggiator pattern tabs of the editor: one per layer. */
enum class QFArpEnginesPanels : juce::uint8
{
    layer1 = 0,
    layer2 = 1,
    layer3 = 2,
    layer4 = 3,
};

/** The arpeggiator patterns of the library: the 20 built-in patterns embedded in the program and
    the user's ".pmpat" files in the Patterns folder. It loads a pattern into the arpeggiator of the
    layer the arpeggiator page shows (and of every linked layer), saves that arpeggiator as a user
    pattern, removes and steps through patterns, remembers the pattern of each layer, and holds the
    state the arpeggiator page and its pattern pop-up share.

    Message thread only. */
class QFArpsManager
{
public:
    static constexpr int numLayers = QFConstants::numLayers;
    static constexpr int numBuiltInPatterns = 20;
    /** The file names of the built-in patterns, in the order they are listed. */
    static const std::array<const char*, numBuiltInPatterns> builtInPatternFiles;
    static constexpr const char* copyTag = "Pattern";

    /** Told on the message thread; every callback has an empty default body. Values are the
        manager's when the listener is called. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void arpPatternCopied() {}
        virtual void showSaveArpPanelChanged (bool) {}
        virtual void currentArpEnginePanelChanged (QFArpEnginesPanels) {}
        virtual void currentSequencerTypeChanged (QFArpSequencerType) {}
        virtual void showPatternsPopupChanged (bool /*shown*/, juce::Component* /*anchor*/) {}
        virtual void currentPatternChanged() {}
        virtual void patternListChanged() {}
    };

    /** One listed pattern. For a built-in pattern the source is its resource name, for a user
        pattern its name. */
    struct Entry
    {
        juce::String name;
        juce::String source;
        bool builtIn = false;
    };

    /** Built-in entries first, then by name in natural order without case. */
    struct EntryOrder
    {
        bool operator() (const Entry& a, const Entry& b) const noexcept;
    };
    using Patterns = std::set<Entry, EntryOrder>;

    explicit QFArpsManager (QFLibraryContext& context);
    ~QFArpsManager();

    /** Rebuilds the list: the built-in patterns, then the ".pmpat" files directly in the Patterns
        folder. Of user files whose names compare equal only the first found is listed. */
    void refreshPatternList();

    /** The child of folder named name + ".pmpat"; an empty file for a name that would leave it. */
    static juce::File getPatternFile (const juce::File& folder, const juce::String& name);
    /** The document of the first entry with exactly this name, or null. */
    std::unique_ptr<juce::XmlElement> readPatternXml (const juce::String& name) const;

    /** Loads a pattern into the current layer's arpeggiator, and into every linked layer's while
        the current layer is linked. A pattern that cannot be read raises popup 16 and leaves the
        list; the empty name only clears the layer's pattern name. */
    bool loadPattern (const juce::String& name);
    /** Saves the current layer's arpeggiator as a user pattern, replacing one of that name; a
        built-in name (exactly) is refused. */
    bool savePattern (const juce::String& name);
    /** Deletes a user pattern; a built-in name (exactly) is refused. */
    void removePattern (const juce::String& name);
    /** Loads the next (step > 0) or previous (step < 0) pattern, wrapping round. */
    void loadAdjacentPattern (juce::int8 step);

    void setShowPatternsPopup (bool show, juce::Component* anchor);
    void setShowSaveArpPanel (bool show);
    void setCurrentArpEnginePanel (QFArpEnginesPanels panel);
    void setCurrentSequencerType (QFArpSequencerType type);
    /** COPY: the current layer's arpeggiator as a "Pattern" element. */
    void copyCurrentArpPattern();
    /** PASTE: the copy into the current layer's arpeggiator; nothing before the first copy. */
    void pasteArpPattern();

    const Patterns& getPatterns() const noexcept { return patterns; }
    const std::array<juce::String, numLayers>& getCurrentPatternNames() const noexcept { return currentPatternNames; }
    QFArpEnginesPanels getCurrentArpEnginePanel() const noexcept { return currentArpEnginePanel; }
    QFArpSequencerType getCurrentSequencerType() const noexcept { return currentSequencerType; }
    bool isShowSaveArpPanel() const noexcept { return showSaveArpPanel; }
    bool isShowPatternsPopup() const noexcept { return showPatternsPopup; }
    const juce::XmlElement* getCopiedPattern() const noexcept { return copiedPattern.get(); }
    const juce::File& getPatternsFolder() const noexcept { return patternsFolder; }

    /** The resource name of a built-in pattern's display name: blanks become "_", then "_pmpat". */
    static juce::String resourceNameOf (const juce::String& displayName);

    qfl::ListenerList<Listener> listeners;

private:
    const Entry* findEntry (const juce::String& name) const;
    bool isBuiltInName (const juce::String& name) const;
    QFLayer& currentLayer() const;
    int currentLayerIndex() const noexcept { return (int) currentArpEnginePanel; }
    void setCurrentPatternName (int layer, const juce::String& name);

    const juce::File patternsFolder;
    QFLibraryContext& context;
    Patterns patterns;
    std::array<juce::String, numLayers> currentPatternNames;
    QFArpEnginesPanels currentArpEnginePanel = QFArpEnginesPanels::layer1;
    QFArpSequencerType currentSequencerType = QFArpSequencerType::volume;
    std::unique_ptr<juce::XmlElement> copiedPattern;
    bool showSaveArpPanel = false;
    bool showPatternsPopup = false;

    JUCE_DECLARE_NON_COPYABLE (QFArpsManager)
};
