#!/usr/bin/python3
# The OpenBench server's database, through Django's ORM, for what the web
# forms would do if they could reach GitHub: a user, a workload, and its
# state. Run by loopback.py with the server's settings (cwd: the server's
# folder, DJANGO_SETTINGS_MODULE and PYTHONPATH as for the server):
#
#   orm.py user NAME PASSWORD           an enabled approver, created once
#   orm.py create SPEC.json             a workload, approved; prints its id
#   orm.py status ID                    the workload's state as one JSON line
#
# A workload's SPEC names its mode ("SPRT", "DATAGEN" or "SPSA"), the two
# engines (name, sha, source, bench), options, time control, book, and the
# mode's own fields (bounds; max_games and genfens_args; spsa).
import json
import math
import sys

import django

django.setup()

from django.contrib.auth.models import User  # noqa: E402

import OpenBench.utils  # noqa: E402
from OpenBench.config import OPENBENCH_CONFIG  # noqa: E402
from OpenBench.models import PGN, Engine, LogEvent, Profile, Result, SPSAParameter, SPSARun, Test  # noqa: E402

ENGINE = 'Quib'


def make_user(name, password):
    user = User.objects.filter(username=name).first()
    if not user:
        # createsuperuser wants an address that looks real.
        user = User.objects.create_superuser(name, '%s@example.com' % name, password)
    profile, _ = Profile.objects.get_or_create(user=user)
    profile.enabled = profile.approver = True
    profile.save()


def engine_row(spec):
    return Engine.objects.create(name=spec['name'], source=spec['source'], sha=spec['sha'], bench=spec['bench'])


def add_spsa_run(test, spec):
    # As the tune form does (OpenBench/spsa_utils.py): each input line is
    # "name, int|float, value, min, max, c_end, r_end".
    s = spec['spsa']
    run = SPSARun.objects.create(tune=test, reporting_type=s.get('reporting_type', 'BATCHED'),
                                 distribution_type=s.get('distribution_type', 'SINGLE'), alpha=s.get('alpha', 0.602),
                                 gamma=s.get('gamma', 0.101), iterations=s['iterations'], pairs_per=s['pairs_per'],
                                 a_ratio=s.get('a_ratio', 0.1))
    params = []
    for index, line in enumerate(l for l in s['inputs'].splitlines() if l.strip()):
        name, dtype, value, low, high, c_end, r_end = map(str.strip, line.split(','))
        c_value = float(c_end) * run.iterations ** run.gamma
        a_end = float(r_end) * float(c_end) ** 2
        a_value = a_end * (run.a_ratio * run.iterations + run.iterations) ** run.alpha
        params.append(SPSAParameter(spsa_run=run, name=name, index=index, value=float(value),
                                    is_float=dtype == 'float', start=float(value), min_value=float(low),
                                    max_value=float(high), c_end=float(c_end), r_end=float(r_end), c_value=c_value,
                                    a_value=a_value))
    SPSAParameter.objects.bulk_create(params)


def create(spec):
    # The fields the forms of OpenBench/workloads/create_workload.py fill.
    test = Test()
    test.author = spec['author']
    test.book_name = spec['book']
    test.upload_pgns = spec.get('upload_pgns', 'FALSE')
    test.info = spec.get('info', '')
    test.dev = engine_row(spec['dev'])
    test.base = engine_row(spec['base']) if spec['mode'] != 'SPSA' else test.dev
    for side in ('dev', 'base'):
        setattr(test, side + '_repo', spec[side]['source'])
        setattr(test, side + '_engine', ENGINE)
        setattr(test, side + '_options', spec['options'])
        setattr(test, side + '_network', '')
        setattr(test, side + '_time_control', OpenBench.utils.TimeControl.parse(spec['time_control']))
    test.workload_size = spec['workload_size']
    test.priority = 0
    test.throughput = 1000
    test.syzygy_wdl = test.syzygy_adj = 'DISABLED'
    test.win_adj = spec.get('win_adj', 'movecount=3 score=400')
    test.draw_adj = spec.get('draw_adj', 'movenumber=40 movecount=8 score=10')
    test.scale_method = 'BASE'
    test.scale_nps = OPENBENCH_CONFIG['engines'][ENGINE]['nps']
    test.test_mode = spec['mode']
    if spec['mode'] == 'SPRT':
        test.elolower, test.eloupper = spec['bounds']
        test.beta, test.alpha = spec.get('confidence', [0.05, 0.05])
        test.lowerllr = math.log(test.beta / (1.0 - test.alpha))
        test.upperllr = math.log((1.0 - test.beta) / test.alpha)
    if spec['mode'] == 'DATAGEN':
        test.max_games = spec['max_games']
        test.genfens_args = spec.get('genfens_args', '')
        test.play_reverses = False
        test.use_tri, test.use_penta = True, False
    test.approved = True
    test.save()
    if spec['mode'] == 'SPSA':
        add_spsa_run(test, spec)
    return test.id


def status(test_id):
    test = Test.objects.get(id=test_id)
    results = Result.objects.filter(test=test)
    state = {
        'mode': test.test_mode,
        'finished': test.finished,
        'passed': test.passed,
        'failed': test.failed,
        'error': test.error,
        'games': test.games,
        'wins': test.wins,
        'draws': test.draws,
        'losses': test.losses,
        'llr': [test.lowerllr, test.currentllr, test.upperllr],
        'crashes': sum(r.crashes for r in results),
        'timelosses': sum(r.timeloss for r in results),
        'machines': results.count(),
        'benches': [test.dev.bench, test.base.bench],
        'pgns': PGN.objects.filter(test_id=test.id).count(),
        'pgns_pending': PGN.objects.filter(test_id=test.id, processed=False).count(),
        'events': [e.summary for e in LogEvent.objects.filter(test_id=test.id).order_by('id')],
    }
    if test.test_mode == 'SPSA':
        state['spsa'] = [[p.name, p.start, round(p.value, 3)] for p in test.spsa_run.parameters.order_by('index')]
    return state


def main(argv):
    if len(argv) == 4 and argv[1] == 'user':
        make_user(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == 'create':
        with open(argv[2]) as f:
            print(create(json.load(f)))
    elif len(argv) == 3 and argv[1] == 'status':
        print(json.dumps(status(int(argv[2]))))
    else:
        sys.exit('usage: orm.py user NAME PASSWORD | create SPEC.json | status ID')


if __name__ == '__main__':
    main(sys.argv)
