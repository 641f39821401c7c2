"""File menu of an image window: every item chosen from the menus on a 24-bit picture."""
from lvsweep import Greyed, Opens, Row, journey, run, sweep


def item(k, sub=None):
    """File's item k (and k's submenu item sub): 0 New, 1 Open, 2 Open Workspace, 3 Save
    Workspace, 4 Close, 5 Save, 6 Save As, 7 Export (As HTML, Map, To JPEG, To GIF, To PNG),
    8 Import from File, 9 Print, 10 Marks, 11 the recent file, 12 Recent Workspaces, 13 TWAIN,
    14 Exit."""
    keys = ("f",) + ("Down",) * k + ("Return",)
    if sub is not None:
        keys += ("Down",) * sub + ("Return",)
    return keys


ROWS = [
    Row("New", item(0), "rgb", Opens(r"^New image$")),
    Row("Open", item(1), "rgb", Opens(r"^Open$")),
    Row("Open Workspace", item(2), "rgb", Opens(r"^Open Workspace$")),
    Row("Save Workspace", item(3), "rgb", Opens(r"^Save Workspace$")),
    Row("Save", item(5), "rgb", Greyed()),               # nothing changed
    Row("Save As", item(6), "rgb", Opens(r"^Save As$")),
    Row("As HTML", item(7, 0), "rgb", Opens(r"^Save As$")),
    Row("Map", item(7, 1), "rgb", Greyed()),                # no selection
    Row("Map", item(7, 1), "rgb", Opens("."), select=True, after=("ctrl+d",)),
    Row("To JPEG", item(7, 2), "rgb", Opens(r"^Prepare JPEG$")),
    Row("To GIF", item(7, 3), "rgb", Opens(r"^Prepare GIF$")),
    Row("To PNG", item(7, 4), "rgb", Opens(r"^Prepare PNG$")),
    Row("Import from File", item(8), "rgb", Opens(r"^Open$")),
    Row("Print", item(9), "rgb", Opens(r"^Print picture$")),
    Row("Marks", item(10), "rgb", Opens(r"^Print Marks$")),
    Row("Recent Workspaces", item(12), "rgb", Greyed()),
]


@journey
def file_menu(d):
    sweep(d, ROWS)


if __name__ == "__main__":
    run(__file__)
