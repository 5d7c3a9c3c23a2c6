#pragma once

// Opens the frameworks the app links weakly, at launch before the application starts: the widget
// module, whose entry class pages reach by name. One that cannot be opened is logged in one line
// and the app runs on without it. Main thread.
void loadWeakFrameworks();
