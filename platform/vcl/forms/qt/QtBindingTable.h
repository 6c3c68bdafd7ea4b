#pragma once
// The table that picks a control's binding by the control's class. Every row
// names a class and the factory of its binding; a control gets the row of the
// most derived class it is an instance of, whatever the order of the rows (a
// TdxfLabel gets its own row, not the one of TLabel it derives from; a TBitBtn,
// with no row of its own, the one of TButton).
#include "platform/vcl/forms/TControl.h"
#include "platform/vcl/forms/TWidgetBinding.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace qtbind {

// One row: the binding of a Control, made from the control and its parent's
// binding. A top-level row makes windows, which need no parent widget.
template <typename Control>
struct BindingRow {
    std::function<std::unique_ptr<TWidgetBinding>(Control& control, TWidgetBinding* parent)> make;
    bool topLevel { false };
};

class BindingTable {
public:
    struct Entry {
        std::type_index type;
        int depth { 0 }; // how many other classes of the table this one derives from
        bool topLevel { false };
        bool (*matches)(TControl& control) { nullptr };
        std::function<std::unique_ptr<TWidgetBinding>(TControl& control, TWidgetBinding* parent)> make;
    };

    template <typename... Controls>
    explicit BindingTable(BindingRow<Controls>... rows)
    {
        static_assert((std::is_base_of_v<TControl, Controls> && ...), "rows are for controls");
        (Add<Controls, Controls...>(std::move(rows)), ...);
        // The most derived first: of the rows a control matches, the first wins.
        std::stable_sort(m_entries.begin(), m_entries.end(),
            [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
    }
    // Find hands out places in the table.
    BindingTable(const BindingTable&) = delete;
    BindingTable& operator=(const BindingTable&) = delete;

    // The row for the control's class, or null when the control is an
    // instance of none of the table's classes.
    const Entry* Find(TControl& control) const
    {
        std::type_index type(typeid(control));
        auto known = m_byClass.find(type);
        if (known != m_byClass.end())
            return known->second;
        const Entry* found = nullptr;
        for (const Entry& entry : m_entries) {
            if (entry.matches(control)) {
                found = &entry;
                break;
            }
        }
        m_byClass.emplace(type, found);
        return found;
    }

private:
    template <typename Control, typename... All>
    void Add(BindingRow<Control> row)
    {
        static_assert(((std::is_same_v<Control, All> ? 1 : 0) + ...) == 1, "one row per class");
        int depth = ((std::is_base_of_v<All, Control> && !std::is_same_v<All, Control> ? 1 : 0) + ...);
        Entry entry {
            typeid(Control), depth, row.topLevel,
            [](TControl& control) { return dynamic_cast<Control*>(&control) != nullptr; },
            [make = std::move(row.make)](TControl& control, TWidgetBinding* parent) {
                return make(dynamic_cast<Control&>(control), parent);
            },
        };
        m_entries.push_back(std::move(entry));
    }

    std::vector<Entry> m_entries;
    // What Find answered for each class met so far (the user-interface thread
    // alone creates bindings).
    mutable std::unordered_map<std::type_index, const Entry*> m_byClass;
};

}
