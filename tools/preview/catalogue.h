// The effect's parameters as the plug-in declares them, read through plugMain like a host reads
// them, and the translation of the user's NAME=VALUE settings into host parameter values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kshost {
class PluginHost;
}

namespace preview {

enum class Kind { Number, Whole, OnOff, Choice, Button, Text, File, Colour };

struct Parameter {
  std::string name;
  std::string group;
  Kind kind = Kind::Number;
  uint32_t hostIndex = 0;  // for a colour the first of its four host parameters (hue)
  float minValue = 0.0f;
  float maxValue = 1.0f;
  float defaultValue = 0.0f;  // Number, Whole, OnOff, Choice (item number), Button
  std::vector<std::string> items;
  std::string defaultText;     // Text, File
  uint32_t defaultColour = 0;  // 0xRRGGBBAA
  std::vector<std::string> extensions;
};

// One value for one host parameter, as code 8 carries it.
struct Assignment {
  uint32_t hostIndex = 0;
  bool isText = false;
  float value = 0.0f;
  std::string text;
};

class Catalogue {
 public:
  // Reads every parameter from the loaded library. Asking for the ranges also tells the plug-in
  // that this host sends values in their real units (item numbers, 0/1, real ranges).
  bool read(const kshost::PluginHost& host, std::string& error);

  const std::vector<Parameter>& parameters() const { return params; }
  // By exact name, else by the one name equal to it ignoring ASCII case.
  const Parameter* find(const std::string& name) const;
  // Like find, but a missing parameter is an error naming it.
  const Parameter* require(const std::string& name, std::string& error) const;

  // Turns NAME=VALUE into the host values it stands for (a colour sets four); false with a
  // message naming the valid names, the range or the items.
  bool assign(const std::string& name, const std::string& value, std::vector<Assignment>& out,
              std::string& error) const;

  std::string listText() const;
  // The same as Markdown, one table per group, for the README.
  std::string listMarkdown() const;

 private:
  std::vector<const Parameter*> byGroup() const;

  std::vector<Parameter> params;
};

// "#RRGGBB" or "#RRGGBBAA" (the '#' optional) as 0xRRGGBBAA.
bool parseColour(const std::string& text, uint32_t& rgba);
// 0xRRGGBBAA to the hue, saturation, brightness and alpha a host sends, each 0..1.
void colourToHsva(uint32_t rgba, float hsva[4]);
uint32_t hsvaToColour(const float hsva[4]);

// Values as the listings show them: "0.35", "200".
std::string formatNumber(float value);

}  // namespace preview
