// Paginated a paragraph at a time with one reused layout, in steps that end at a deadline, so
// that a text of megabytes is laid out from the main loop without holding it up.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace zorvik {

class TextPages {
public:
    using Clock = std::chrono::steady_clock;

    TextPages(std::string text, std::function<bool(std::string_view)> keep_with_next);

    // In Pango units divided by PANGO_SCALE; `layout` must outlive the pages.
    void Begin(PangoLayout* layout, double width, double height);
    // True once all are done.
    bool Paginate(Clock::time_point deadline);
    bool Done() const { return next_ >= text_.size() && started_; }
    // A text without lines has one, empty.
    int PageCount() const { return int(starts_.size()); }
    void DrawPage(cairo_t* cr, int page, double x, double y);

    struct Position {
        std::size_t paragraph = 0;
        int line = 0;
        bool operator==(const Position&) const = default;
    };
    const std::vector<Position>& Starts() const { return starts_; }

private:
    std::string_view paragraph_at(std::size_t start, std::size_t& next) const;
    void set_paragraph(std::string_view paragraph);

    std::string text_;
    std::function<bool(std::string_view)> keep_with_next_;
    PangoLayout* layout_ = nullptr;
    int height_ = 0; // Pango units

    std::vector<Position> starts_;
    std::size_t next_ = 0;
    int used_ = 0;
    bool started_ = false;
    bool held_ = false;
    Position held_start_;
    int held_top_ = 0;
};

} // namespace zorvik
