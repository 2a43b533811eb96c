#pragma once
// The two small input dialogs: an offset and a size within a limit, and one
// line of text.
#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace gtk {

// "O_ffset" and "_Size" within [0, limit], preset with offset and size. A range
// that runs past the end is cut to fit and shown again; input that cannot be
// taken is named under the fields and nothing changes. alignment > 1: both must
// be whole sectors of that many bytes (a device is written in sectors). True
// with the values on OK.
bool askRange(GtkWindow* parent, const std::string& title, uint64_t limit, uint64_t& offset, uint64_t& size,
              uint64_t alignment = 1);

// An entry preset with text, with label before it and note below it when they
// are given. check, when given, names what is wrong with a text (empty when
// nothing) and keeps the dialog open. True with the text on OK.
bool askText(GtkWindow* parent, const std::string& title, std::string& text, const std::string& label,
             const std::string& note, std::string (*check)(const std::string&) = nullptr);

}  // namespace gtk
