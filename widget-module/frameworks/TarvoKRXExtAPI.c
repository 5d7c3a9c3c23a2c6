/* Stand-in for the plug-in-language runtime's extension interface framework, which the widget
 * module links and uses nothing of: an empty library. */
