// tessaron-lv2-fix: corrects two statements in the dsp.ttl that JUCE 7.0.5's LV2 helper
// writes into the bundle, so that LV2 hosts map the plug-in as it is meant:
//  - the audio ports of the input group named "Sidechain" get lv2:isSideChain, so a host
//    feeds them from a sidechain input instead of leaving them unconnected;
//  - the scale points of every enumerated parameter are given in the parameter's own units
//    (the range lv2:minimum..lv2:maximum, e.g. 0..24 for the blend mode), as hosts read
//    them; the helper writes them as normalised 0..1 values.
// Plain C++ on the text the helper writes (one statement per line). Runs after the helper
// on every build; a file it has corrected already is left as it is.
//   usage: tessaron-lv2-fix PATH/dsp.ttl

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string kMarker = "# Corrected by tessaron-lv2-fix: sidechain ports, scale points in parameter units.";

bool startsWith (const std::string& s, const std::string& prefix) { return s.compare (0, prefix.size(), prefix) == 0; }

std::string trim (const std::string& s)
{
    const auto b = s.find_first_not_of (" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of (" \t");
    return s.substr (b, e - b + 1);
}

/** The number after key in a line such as "\tlv2:maximum 24\t ;". */
bool numberAfter (const std::string& line, const std::string& key, double& value)
{
    const auto t = trim (line);
    if (! startsWith (t, key))
        return false;
    std::istringstream in (t.substr (key.size()));
    in.imbue (std::locale::classic());
    return static_cast<bool> (in >> value);
}

std::string formatNumber (double v)
{
    const double rounded = std::round (v);
    if (std::abs (v - rounded) < 1.0e-3)
        return std::to_string ((long long) rounded);
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (9);
    out << v;
    return out.str();
}

int fail (const std::string& message)
{
    std::cerr << "tessaron-lv2-fix: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: tessaron-lv2-fix PATH/dsp.ttl");

    const std::string path = argv[1];
    std::vector<std::string> lines;
    {
        std::ifstream in (path);
        if (! in)
            return fail ("cannot read " + path);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
    }

    for (const auto& line : lines)
        if (line == kMarker)
            return 0;

    // The sidechain group: "plug:input_group_N" declared with lv2:name "Sidechain".
    std::string sidechainGroup;
    for (size_t i = 0; i < lines.size(); ++i)
        if (startsWith (lines[i], "plug:input_group_"))
            for (size_t k = i + 1; k < lines.size() && ! trim (lines[k]).empty(); ++k)
                if (trim (lines[k]) == "lv2:name \"Sidechain\" ;")
                    sidechainGroup = lines[i];

    if (sidechainGroup.empty())
        return fail (path + " declares no input group named \"Sidechain\"");

    std::vector<std::string> out { kMarker };
    int sidechainPorts = 0, scalePoints = 0;
    bool inParameter = false, haveRange = false;
    double minimum = 0.0, maximum = 1.0;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const auto t = trim (line);

        if (startsWith (line, "plug:") && i + 1 < lines.size() && trim (lines[i + 1]) == "a lv2:Parameter ;")
        {
            inParameter = true;
            haveRange = false;
            minimum = 0.0;
            maximum = 1.0;
        }
        else if (t.empty())
        {
            inParameter = false;
        }

        if (inParameter)
        {
            double v = 0.0;
            if (numberAfter (line, "lv2:minimum", v))
                minimum = v;
            else if (numberAfter (line, "lv2:maximum", v))
            {
                maximum = v;
                haveRange = true;
            }
            else if (numberAfter (line, "rdf:value", v))
            {
                if (! haveRange)
                    return fail ("a scale point before its parameter's range in " + path);
                out.push_back (line.substr (0, line.find ("rdf:value")) + "rdf:value " + formatNumber (minimum + v * (maximum - minimum)) + " ;");
                ++scalePoints;
                continue;
            }
        }

        out.push_back (line);

        if (t == "pg:group " + sidechainGroup + " ;")
        {
            // Only audio ports carry a group; parameters' groups are "plug:paramgroup_...".
            out.push_back (line.substr (0, line.find ("pg:group")) + "lv2:portProperty lv2:isSideChain ;");
            ++sidechainPorts;
        }
    }

    if (sidechainPorts == 0)
        return fail (path + ": no port belongs to " + sidechainGroup);

    const auto temporary = path + ".tmp";
    {
        std::ofstream file (temporary, std::ios::trunc);
        for (const auto& line : out)
            file << line << "\n";
        if (! file)
            return fail ("cannot write " + temporary);
    }

    if (std::rename (temporary.c_str(), path.c_str()) != 0)
        return fail ("cannot replace " + path);

    std::cout << "tessaron-lv2-fix: " << sidechainPorts << " sidechain ports, " << scalePoints
              << " scale points in parameter units\n";
    return 0;
}
