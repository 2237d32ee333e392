// The source model's text form arrives with a saved state and is handed to the vary generator
// without the file it came from.

#include "SourceModelChecks.h"

using namespace blyx;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::writeSeedsWhenAsked ([]
                               {
                                   const char* texts[] = { "1|9|0|0,2,45,100|4,1,45,90",
                                                           "2|0|5|0,4,36,127|0,2,48,1|17,3,43,64|31,1,60,100",
                                                           "4|11|3|3,1,40,100|19,1,40,100|35,1,52,100|51,16,28,100|63,64,127,1",
                                                           "3|-4|99|9,0,200,0|x,1,2|  7,+2,-3,999,5", "9|1|1|", "1|2" };
                                   std::vector<fuzz::Seed> seeds;
                                   for (const auto* text : texts)
                                       seeds.emplace_back ("text-" + juce::String (seeds.size()), fuzz::textBlock (text));
                                   return seeds; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The text reaches the parser as a property of a restored state, a juce::String that the
    // state's edge has checked to be UTF-8: JUCE's strings read past their end on broken UTF-8.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (!juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size)))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (size));
    const auto model = SourceModel::fromString (text, "fuzz");
    fuzz::require (model.name == "fuzz", "a parsed model keeps its name");
    fuzz::checkSourceModel (model);
    fuzz::checkVariations (model);
    return 0;
}
