/* The entry point the host calls once when it loads the plug-in. */
void zmap_gui_setup(void);

int main(void)
{
    zmap_gui_setup();
    return 0;
}
