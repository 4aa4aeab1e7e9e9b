// ActorMap: the speaking characters of the script by ID, with their name, text colour, flag,
// frame and voice switch. The voices go into the common file; the rest is saved per game.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class TSerializer;

struct Actor {
    uint8_t Flag = 0;
    uint32_t Color = 0xFF000000;
    int32_t FrameNo = -1;
    uint8_t Voice = 1;
    std::u16string Name;
};

class ActorMap {
public:
    // The actor of the ID, made with the defaults when it is new.
    Actor& FindOrAdd(int32_t id);
    // Record "ActorMap": per actor "ID" (16-bit) and "Voice" (packed), then "ID" -1.
    void SerializeVoices(TSerializer& archive);
    // Record "ActorMap": per actor "ID" and an "Actor" record ("Flag", "Color", "Name",
    // "FrameNo"), then "ID" -1.
    void SerializeActors(TSerializer& archive);

    // IDs are 32-bit but saved in 16 bits, where -1 ends the list: only IDs 0 to 32767 are
    // saved, so an ID outside cannot end the list early or come back as another actor.
    static bool IsSavedId(int32_t id) { return id >= 0 && id <= 0x7FFF; }

    const std::map<int32_t, Actor>& Actors() const { return actors_; }
    void Clear() { actors_.clear(); }

private:
    // Kept in ID order, so a save is the same bytes however the map was filled.
    std::map<int32_t, Actor> actors_;
};
