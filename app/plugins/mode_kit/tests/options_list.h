// The options window over the loaded plug-ins, as the program builds it.
#pragma once

#include <QComboBox>

#include <memory>
#include <string>

#include "options_window.h"
#include "plugin_host.h"
#include "program_context.h"
#include "settings.h"

namespace kt::modekit::testing {

struct OptionsList {
    OptionsList(kt::ProgramContext& program, const std::string& settingsPath)
        : settings(settingsPath) {
        kt::ui::OptionsDeps d;
        d.settings = &settings;
        d.listLanguages = [] { return std::vector<std::u16string>{}; };
        d.applyLanguage = [](std::u16string_view) {};
        d.plugins = &kt::plugins::PlugIns();
        d.displayModes = std::vector<std::string>{"800x600x32"};
        d.showError = [](const QString&) {};
        window = std::make_unique<kt::ui::TFOptions>(program, std::move(d));
    }

    // The entry of the mode list that reads `name`, or -1.
    int Find(const char* name) const { return window->ComboBox3()->findText(QString::fromUtf8(name)); }

    kt::settings::SettingsFile settings;
    std::unique_ptr<kt::ui::TFOptions> window;
};

} // namespace kt::modekit::testing
