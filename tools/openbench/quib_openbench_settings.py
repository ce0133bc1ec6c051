# Django settings for an OpenBench server run with Debian's packages: the
# checkout's own settings, less the HTML minifier, which Debian does not
# package (pages come unminified). Used with
#   DJANGO_SETTINGS_MODULE=quib_openbench_settings
#   PYTHONPATH=<this folder>:<the OpenBench checkout>
from OpenSite.settings import *  # noqa: F401,F403

MIDDLEWARE = [m for m in MIDDLEWARE if not m.startswith('htmlmin.')]  # noqa: F405
