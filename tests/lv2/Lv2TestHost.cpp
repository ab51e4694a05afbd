#include "Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace TS::lv2host
{

namespace
{
constexpr uint32_t kAtomCapacity = 16384;

std::string nodeString (const LilvNode* node)
{
    if (node == nullptr)
        return {};

    return lilv_node_is_uri (node) ? lilv_node_as_uri (node) : lilv_node_as_string (node);
}

float nodeFloat (const LilvNode* node, float fallback)
{
    return (node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node))) ? lilv_node_as_float (node)
                                                                                       : fallback;
}
} // namespace

struct Host::Impl
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    // URI vocabulary used to read the description.
    LilvNode* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* group = lilv_new_uri (world, LV2_PORT_GROUPS__group);
    LilvNode* lv2Name = lilv_new_uri (world, LV2_CORE__name);
    LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
    LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNode* minimum = lilv_new_uri (world, LV2_CORE__minimum);
    LilvNode* maximum = lilv_new_uri (world, LV2_CORE__maximum);
    LilvNode* defaultValue = lilv_new_uri (world, LV2_CORE__default);
    LilvNode* isSideChain = lilv_new_uri (world, LV2_CORE_PREFIX "isSideChain");
    LilvNode* portProperty = lilv_new_uri (world, LV2_CORE__portProperty);
    LilvNode* enumeration = lilv_new_uri (world, LV2_CORE__enumeration);
    LilvNode* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
    LilvNode* rdfValue = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    LilvNode* preset = lilv_new_uri (world, LV2_PRESETS__Preset);

    // urid:map and urid:unmap.
    std::vector<std::string> uris { "" };
    std::unordered_map<std::string, LV2_URID> ids;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Impl*> (h)->mapUri (uri); } };
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                           {
                               auto& all = static_cast<Impl*> (h)->uris;
                               return id < all.size() ? all[id].c_str() : (const char*) nullptr;
                           } };

    LV2_URID mapUri (const char* uri)
    {
        const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size());

        if (added)
            uris.emplace_back (uri);

        return it->second;
    }

    // options: block lengths and sample rate.
    int32_t maxBlock = 0, minBlock = 1, nominalBlock = 0, sequenceSize = (int32_t) kAtomCapacity;
    float sampleRate = 0.0f;
    LV2_Options_Option options[6] {};

    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    std::vector<float> controlValues;
    std::vector<uint64_t> atomIn = std::vector<uint64_t> (kAtomCapacity / 8), atomOut = std::vector<uint64_t> (kAtomCapacity / 8);
    std::vector<std::pair<LV2_URID, float>> pending;
    LV2_Atom_Forge forge {};

    Impl()
    {
        lv2_atom_forge_init (&forge, &map);
    }

    ~Impl()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }

        for (auto* n : { audioPort, controlPort, atomPort, inputPort, group, lv2Name, writable, label, minimum, maximum, defaultValue,
                         isSideChain, portProperty, enumeration, scalePoint, rdfValue, preset })
            lilv_node_free (n);

        lilv_world_free (world);
    }

    void fillOptions()
    {
        const auto intType = mapUri (LV2_ATOM__Int), floatType = mapUri (LV2_ATOM__Float);
        const auto option = [] (LV2_URID key, LV2_URID type, uint32_t size, const void* value)
        {
            return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, key, size, type, value };
        };

        options[0] = option (mapUri (LV2_BUF_SIZE__maxBlockLength), intType, sizeof (int32_t), &maxBlock);
        options[1] = option (mapUri (LV2_BUF_SIZE__minBlockLength), intType, sizeof (int32_t), &minBlock);
        options[2] = option (mapUri (LV2_BUF_SIZE__nominalBlockLength), intType, sizeof (int32_t), &nominalBlock);
        options[3] = option (mapUri (LV2_BUF_SIZE__sequenceSize), intType, sizeof (int32_t), &sequenceSize);
        options[4] = option (mapUri (LV2_PARAMETERS__sampleRate), floatType, sizeof (float), &sampleRate);
        options[5] = LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    }
};

Host::Host (const std::string& bundleDirectory) : impl (std::make_unique<Impl>())
{
    auto dir = bundleDirectory;

    if (dir.empty() || dir.back() != '/')
        dir += '/';

    LilvNode* bundle = lilv_new_file_uri (impl->world, nullptr, dir.c_str());
    lilv_world_load_bundle (impl->world, bundle);
    lilv_node_free (bundle);
}

Host::~Host() = default;

void Host::addBundle (const std::string& bundleDirectory)
{
    auto dir = bundleDirectory;

    if (dir.empty() || dir.back() != '/')
        dir += '/';

    LilvNode* bundle = lilv_new_file_uri (impl->world, nullptr, dir.c_str());
    lilv_world_load_bundle (impl->world, bundle);
    lilv_node_free (bundle);
}

std::vector<PresetInfo> Host::presets() const
{
    std::vector<PresetInfo> result;
    auto& d = *impl;

    if (d.plugin == nullptr)
        return result;

    LilvNodes* related = lilv_plugin_get_related (d.plugin, d.preset);

    LILV_FOREACH (nodes, it, related)
    {
        const LilvNode* p = lilv_nodes_get (related, it);
        lilv_world_load_resource (d.world, p);
        PresetInfo info;
        info.uri = nodeString (p);

        if (LilvNode* l = lilv_world_get (d.world, p, d.label, nullptr))
        {
            info.label = nodeString (l);
            lilv_node_free (l);
        }

        result.push_back (info);
    }

    lilv_nodes_free (related);
    return result;
}

bool Host::applyPreset (const std::string& presetUri, std::string& error)
{
    auto& d = *impl;

    if (d.instance == nullptr)
    {
        error = "no instance";
        return false;
    }

    LilvNode* uri = lilv_new_uri (d.world, presetUri.c_str());
    lilv_world_load_resource (d.world, uri);
    LilvState* state = lilv_state_new_from_world (d.world, &d.map, uri);
    lilv_node_free (uri);

    if (state == nullptr)
    {
        error = "lilv found no state for " + presetUri;
        return false;
    }

    lilv_state_restore (state, d.instance, nullptr, nullptr, 0, d.features);
    lilv_state_free (state);
    return true;
}

std::string Host::savedStateProperty (const std::string& propertyUri)
{
    auto& d = *impl;

    if (d.instance == nullptr)
        return {};

    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (d.instance, LV2_STATE__interface));

    if (iface == nullptr || iface->save == nullptr)
        return {};

    struct Capture
    {
        Impl* impl;
        LV2_URID key;
        std::string value;
    } capture { &d, d.mapUri (propertyUri.c_str()), {} };

    const auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto* c = static_cast<Capture*> (handle);

        if (key == c->key && type == c->impl->mapUri (LV2_ATOM__String))
            c->value.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));

        return LV2_STATE_SUCCESS;
    };

    iface->save (lilv_instance_get_handle (d.instance), store, &capture, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, d.features);
    return capture.value;
}

std::vector<std::string> Host::pluginUris() const
{
    std::vector<std::string> result;
    const LilvPlugins* all = lilv_world_get_all_plugins (impl->world);

    LILV_FOREACH (plugins, it, all)
        result.push_back (nodeString (lilv_plugin_get_uri (lilv_plugins_get (all, it))));

    return result;
}

std::string Host::parameterUri (const std::string& wanted) const
{
    for (const auto& p : parameterInfos)
        if (p.label == wanted)
            return p.uri;

    return {};
}

bool Host::load (const std::string& pluginUri, double sampleRate, uint32_t maxBlockLength, std::string& error)
{
    auto& d = *impl;
    LilvNode* uri = lilv_new_uri (d.world, pluginUri.c_str());
    d.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (d.world), uri);
    lilv_node_free (uri);

    if (d.plugin == nullptr)
    {
        error = "no plug-in " + pluginUri + " in the bundle; it describes:";
        for (const auto& u : pluginUris())
            error += " " + u;
        return false;
    }

    // Ports, in index order, with their groups and defaults.
    const uint32_t numPorts = lilv_plugin_get_num_ports (d.plugin);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (d.plugin, nullptr, nullptr, defaults.data());

    portInfos.clear();
    mainInputs.clear();
    sideInputs.clear();
    outputs.clear();

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (d.plugin, i);
        PortInfo info;
        info.index = i;
        info.symbol = nodeString (lilv_port_get_symbol (d.plugin, port));

        if (LilvNode* name = lilv_port_get_name (d.plugin, port))
        {
            info.name = nodeString (name);
            lilv_node_free (name);
        }

        if (LilvNode* g = lilv_port_get (d.plugin, port, d.group))
        {
            if (LilvNode* groupName = lilv_world_get (d.world, g, d.lv2Name, nullptr))
            {
                info.group = nodeString (groupName);
                lilv_node_free (groupName);
            }

            lilv_node_free (g);
        }

        info.isInput = lilv_port_is_a (d.plugin, port, d.inputPort);
        info.kind = lilv_port_is_a (d.plugin, port, d.audioPort)     ? PortKind::audio
                  : lilv_port_is_a (d.plugin, port, d.controlPort) ? PortKind::control
                  : lilv_port_is_a (d.plugin, port, d.atomPort)    ? PortKind::atom
                                                                   : PortKind::other;
        info.defaultValue = std::isnan (defaults[i]) ? 0.0f : defaults[i];
        info.isSideChain = lilv_port_has_property (d.plugin, port, d.isSideChain);

        if (info.kind == PortKind::audio)
        {
            if (! info.isInput)
                outputs.push_back (i);
            else if (info.group == "Sidechain")
                sideInputs.push_back (i);
            else
                mainInputs.push_back (i);
        }

        portInfos.push_back (info);
    }

    // The writable parameters and their ranges.
    parameterInfos.clear();
    LilvNodes* params = lilv_world_find_nodes (d.world, lilv_plugin_get_uri (d.plugin), d.writable, nullptr);

    LILV_FOREACH (nodes, it, params)
    {
        const LilvNode* p = lilv_nodes_get (params, it);
        ParameterInfo info;
        info.uri = nodeString (p);

        const auto read = [&] (LilvNode* predicate) { return lilv_world_get (d.world, p, predicate, nullptr); };

        LilvNode* l = read (d.label);
        LilvNode* lo = read (d.minimum);
        LilvNode* hi = read (d.maximum);
        LilvNode* def = read (d.defaultValue);
        info.label = nodeString (l);
        info.minimum = nodeFloat (lo, 0.0f);
        info.maximum = nodeFloat (hi, 1.0f);
        info.defaultValue = nodeFloat (def, info.minimum);

        for (auto* n : { l, lo, hi, def })
            lilv_node_free (n);

        info.enumeration = lilv_world_ask (d.world, p, d.portProperty, d.enumeration);
        LilvNodes* points = lilv_world_find_nodes (d.world, p, d.scalePoint, nullptr);

        LILV_FOREACH (nodes, sp, points)
        {
            const LilvNode* point = lilv_nodes_get (points, sp);
            LilvNode* pointLabel = lilv_world_get (d.world, point, d.label, nullptr);
            LilvNode* pointValue = lilv_world_get (d.world, point, d.rdfValue, nullptr);
            info.scalePoints.push_back ({ nodeString (pointLabel), nodeFloat (pointValue, std::nanf ("")) });
            lilv_node_free (pointLabel);
            lilv_node_free (pointValue);
        }

        lilv_nodes_free (points);

        parameterInfos.push_back (info);
    }

    lilv_nodes_free (params);

    d.maxBlock = (int32_t) maxBlockLength;
    d.nominalBlock = (int32_t) maxBlockLength;
    d.sampleRate = (float) sampleRate;
    d.fillOptions();

    d.instance = lilv_plugin_instantiate (d.plugin, sampleRate, d.features);

    if (d.instance == nullptr)
    {
        error = "lilv_plugin_instantiate failed for " + pluginUri;
        return false;
    }

    // Control ports at their defaults (the latency output goes to latencyValue), atom
    // ports to this host's sequence buffers. Audio ports are connected on every run.
    d.controlValues.assign (numPorts, 0.0f);

    for (const auto& p : portInfos)
    {
        if (p.kind == PortKind::control)
        {
            d.controlValues[p.index] = p.defaultValue;
            lilv_instance_connect_port (d.instance, p.index, p.isInput ? (void*) &d.controlValues[p.index] : (void*) &latencyValue);
        }
        else if (p.kind == PortKind::atom)
        {
            lilv_instance_connect_port (d.instance, p.index, p.isInput ? (void*) d.atomIn.data() : (void*) d.atomOut.data());
        }
        else if (p.kind == PortKind::other)
        {
            error = "port " + p.symbol + " has a kind this host does not know";
            return false;
        }
    }

    lilv_instance_activate (d.instance);
    return true;
}

void Host::setParameter (const std::string& uri, float value)
{
    impl->pending.emplace_back (impl->mapUri (uri.c_str()), value);
}

void Host::run (const float* const* main, const float* const* side, float* const* out, uint32_t numSamples)
{
    auto& d = *impl;

    if (d.instance == nullptr)
        return;

    // Control input: an atom sequence holding this block's patch:Set messages.
    auto* forge = &d.forge;
    lv2_atom_forge_set_buffer (forge, reinterpret_cast<uint8_t*> (d.atomIn.data()), kAtomCapacity);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (forge, &sequence, 0);

    const auto patchSet = d.mapUri (LV2_PATCH__Set), property = d.mapUri (LV2_PATCH__property),
               value = d.mapUri (LV2_PATCH__value);

    for (const auto& [key, v] : d.pending)
    {
        lv2_atom_forge_frame_time (forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (forge, &object, 0, patchSet);
        lv2_atom_forge_key (forge, property);
        lv2_atom_forge_urid (forge, key);
        lv2_atom_forge_key (forge, value);
        lv2_atom_forge_float (forge, v);
        lv2_atom_forge_pop (forge, &object);
    }

    lv2_atom_forge_pop (forge, &sequence);
    d.pending.clear();

    // Control output: an empty chunk of the full capacity for the plug-in to write into.
    auto* outSequence = reinterpret_cast<LV2_Atom*> (d.atomOut.data());
    outSequence->type = d.mapUri (LV2_ATOM__Chunk);
    outSequence->size = kAtomCapacity - (uint32_t) sizeof (LV2_Atom);

    for (size_t c = 0; c < mainInputs.size(); ++c)
        lilv_instance_connect_port (d.instance, mainInputs[c], const_cast<float*> (main[c < 2 ? c : 1]));

    for (size_t c = 0; c < sideInputs.size(); ++c)
        lilv_instance_connect_port (d.instance, sideInputs[c], const_cast<float*> (side[c < 2 ? c : 1]));

    for (size_t c = 0; c < outputs.size(); ++c)
        lilv_instance_connect_port (d.instance, outputs[c], out[c < 2 ? c : 1]);

    lilv_instance_run (d.instance, numSamples);
}

} // namespace TS::lv2host
