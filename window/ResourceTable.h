// The string table and the icon resources: defined by the application (its
// resources), read by this layer.
#pragma once

#include <span>
#include <string_view>

// The string with that resource id; empty when there is none.
std::string_view LoadResourceString(int id);

// The pictures of an icon resource, as Qt resource paths, smallest first.
std::span<const std::string_view> IconPictures(int id);
