#!/usr/bin/python3
# An OpenBench server and its clients on this machine's loopback, for one
# workload of Quib between two commits of this repository:
#
#   tools/openbench/loopback.py [--openbench ../shared/openbench] [--workload sprt|datagen|spsa]
#                               [--dev HEAD] [--base HEAD~1] [--clients 2] [--threads 2] ...
#
# It installs the Debian packages the server and clients run on (with
# Debian's python3: the one first on PATH may not see them), copies the
# OpenBench checkout into a folder of its own (the checkout is not written
# to), names Quib in its config, serves each commit as the zip a client
# builds from and the opening book, creates a user and the workload through
# Django's ORM (the web forms ask GitHub), starts 1 to N clients, waits for
# the workload's end and reports it. Then it stops everything it started.
#
# Every process it starts runs in a session of its own; at the end (or on
# any failure or signal) each session is sent SIGTERM, then SIGKILL, and the
# script checks that none of them is left. A client kills processes by name
# after each workload: it runs with tools/openbench/bin first on its PATH,
# whose pkill reaches only the client's own session; the script checks that
# before any client starts, and starts none if it does not hold.
#
# Exit status 0 when the workload ended as a check wants it, with no crash,
# no time loss and no event on the server (a client whose bench differs
# from the workload's leaves one): an SPRT finished (passed or failed:
# near-identical builds end either way by chance), a datagen workload
# finished and its games gave records, an SPSA workload played its games.
import argparse
import bz2
import fcntl
import io
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import tempfile
import time
import urllib.request
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
ENGINE = 'Quib'
USER, PASSWORD = 'quib', 'quib-loopback'
BOOK = 'quib-openings.pgn'
BOOK_SOURCE = os.path.join(REPO, 'tools', 'match', 'openings.pgn')
SETTINGS_MODULE = 'quib_openbench_settings'
STOP_GRACE_SECONDS = 10
POLL_SECONDS = 10


def say(*words):
    print('loopback:', *words, flush=True)


def fail(message):
    raise SystemExit('loopback: ' + message)


# The match runner, by the scripts' shared finder (tools/lib.sh).
def find_fastchess():
    found = subprocess.run(['bash', '-c', '. "$1" && find_fastchess', 'find', os.path.join(REPO, 'tools', 'lib.sh')],
                           capture_output=True, text=True)
    if found.returncode != 0:
        fail(found.stderr.strip())
    return found.stdout.strip()


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Sessions:
    # The processes the script started, each the leader of its own session.

    def __init__(self):
        self.started = []  # (name, Popen)

    def start(self, name, command, log, **kwargs):
        out = open(log, 'ab')
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True, **kwargs)
        out.close()
        self.started.append((name, process))
        say('started %s (session %d), log %s' % (name, process.pid, log))
        return process

    @staticmethod
    def members(sid):
        # Every process of a session, by /proc: the leader's children may
        # have left its process group, never its session.
        pids = []
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open('/proc/%s/stat' % entry) as f:
                    fields = f.read().rsplit(')', 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid and fields[0] != 'Z':
                pids.append(int(entry))
        return pids

    def signal_all(self, sig):
        for _, process in self.started:
            for pid in self.members(process.pid):
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass

    def stop_all(self):
        if not self.started:
            return True
        self.signal_all(signal.SIGTERM)
        deadline = time.time() + STOP_GRACE_SECONDS
        while time.time() < deadline and any(self.members(p.pid) for _, p in self.started):
            for _, process in self.started:
                process.poll()  # reaps a leader that ended
            time.sleep(0.2)
        self.signal_all(signal.SIGKILL)
        time.sleep(0.5)
        for _, process in self.started:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        left = [(name, self.members(p.pid)) for name, p in self.started if self.members(p.pid)]
        for name, pids in left:
            say('still running after the stop: %s %s' % (name, pids))
        self.started = []
        return not left


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


class Loopback:

    def __init__(self, args):
        self.args = args
        self.sessions = Sessions()
        self.binaries = {}  # sha: the build the script made from the served zip
        self.folder = os.path.abspath(args.run) if args.run else tempfile.mkdtemp(prefix='quib-openbench-')
        os.makedirs(self.folder, exist_ok=True)
        self.server = os.path.join(self.folder, 'server')
        self.www = os.path.join(self.folder, 'www')
        self.confined = os.path.join(HERE, 'bin')
        self.server_env = dict(os.environ, DJANGO_SETTINGS_MODULE=SETTINGS_MODULE, PYTHONDONTWRITEBYTECODE='1',
                               PYTHONPATH=HERE + os.pathsep + self.server)
        self.client_env = dict(os.environ, PATH=self.confined + os.pathsep + os.environ.get('PATH', ''),
                               QUIB_OPENBENCH_JOBS=str(args.jobs))

    # Step 1. The commits as the zips a client builds from, and their benches.

    def serve_commit(self, rev, tunable=False):
        sha = run(['git', '-C', REPO, 'rev-parse', '--verify', rev + '^{commit}'], capture_output=True,
                  text=True).stdout.strip()
        name = '%s-%s' % (ENGINE, sha)
        path = os.path.join(self.www, name + ('-tunable' if tunable else '') + '.zip')
        if not os.path.exists(path):
            # GitHub's zipball holds one folder named after the repository
            # and commit; the client renames whatever single folder it finds.
            archive = run(['git', '-C', REPO, 'archive', '--format=zip', '--prefix=%s/' % name, sha],
                          capture_output=True).stdout
            with open(path, 'wb') as out:
                out.write(self.tuning_source(archive, name) if tunable else archive)
        self.binaries[sha] = self.build(sha, path)
        return {'name': rev, 'sha': sha, 'source': '%s/%s' % (self.www_url, os.path.basename(path)),
                'bench': self.bench(sha)}

    @staticmethod
    def tuning_source(archive, name):
        # The commit with its Makefile's TUNABLE default turned on: what a
        # branch made for an SPSA workload holds, since the client's plain
        # "make -j EXE=..." passes no variable.
        switched = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(archive)) as source, zipfile.ZipFile(switched, 'w') as out:
            for item in source.infolist():
                data = source.read(item)
                if item.filename == name + '/Makefile':
                    if b'\nTUNABLE ?= OFF\n' not in data:
                        fail('the commit\'s Makefile has no TUNABLE switch: no tuning build to serve')
                    data = data.replace(b'\nTUNABLE ?= OFF\n', b'\nTUNABLE ?= ON\n')
                out.writestr(item, data)
        return switched.getvalue()

    def build(self, sha, zip_path):
        # Built from the zip as a client builds it.
        folder = os.path.join(self.folder, 'bench', os.path.basename(zip_path)[:-len('.zip')])
        binary = os.path.join(folder, 'quib')
        if not os.path.exists(binary):
            with zipfile.ZipFile(zip_path) as z:
                z.extractall(folder)
            source = os.path.join(folder, os.listdir(folder)[0])
            run(['make', '-j%d' % self.args.jobs, 'EXE=quib'], cwd=source, stdout=subprocess.DEVNULL)
            shutil.move(os.path.join(source, 'quib'), binary)
            shutil.rmtree(source)
        return binary

    def engine_says(self, sha, command):
        # What the commit's build prints for a command, run as a client
        # runs it: in a folder with no quib.ini.
        empty = os.path.join(self.folder, 'bench', 'run')
        os.makedirs(empty, exist_ok=True)
        return run([self.binaries[sha], command], cwd=empty, capture_output=True, text=True).stdout

    def bench(self, sha):
        bench = int(self.engine_says(sha, 'bench').split()[-4])  # the last line: "N nodes N nps"
        say('%s: bench %d' % (sha[:8], bench))
        return bench

    def spsa_inputs(self, sha):
        # The tuning build's "spsa": one line a tunable, "name, int, value,
        # min, max, step, learning rate", the form the tune form takes.
        if self.args.spsa_input:
            with open(self.args.spsa_input) as f:
                return f.read()
        lines = [l for l in self.engine_says(sha, 'spsa').splitlines()
                 if len(l.split(',')) == 7 and l.split(',')[1].strip() in ('int', 'float')]
        if not lines:
            fail('the tuning build of %s prints no SPSA input ("spsa")' % sha[:8])
        say('%d tunables from the tuning build' % len(lines))
        return '\n'.join(lines) + '\n'

    def serve_book(self):
        # A book is a zip holding the one file, and its sha256 in Books/.
        with open(BOOK_SOURCE, 'rb') as f:
            content = f.read()
        with zipfile.ZipFile(os.path.join(self.www, BOOK + '.zip'), 'w') as z:
            z.writestr(BOOK, content)
        return {'sha': hashlib.sha256(content).hexdigest(), 'source': '%s/%s.zip' % (self.www_url, BOOK)}

    # Step 2. The server: a copy of the checkout that names Quib.

    def prepare_server(self, book):
        shutil.copytree(self.args.openbench, self.server, ignore=shutil.ignore_patterns('.git'))
        for root, dirs, files in os.walk(self.server):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o755 if name in dirs else 0o644)
        os.chmod(self.server, 0o755)
        config_path = os.path.join(self.server, 'Config', 'config.json')
        with open(config_path) as f:
            config = json.load(f)
        config['engines'], config['books'] = [ENGINE], [BOOK]
        with open(config_path, 'w') as f:
            json.dump(config, f, indent=4)
        with open(os.path.join(HERE, 'Quib.json')) as f:
            engine = json.load(f)
        engine['source'] = self.www_url
        with open(os.path.join(self.server, 'Engines', ENGINE + '.json'), 'w') as f:
            json.dump(engine, f, indent=4)
        with open(os.path.join(self.server, 'Books', BOOK + '.json'), 'w') as f:
            json.dump(book, f, indent=4)
        # OpenBench starts its PGN watcher in any process that takes this
        # lock; until the server holds it, the script does, so that the
        # set-up's processes start none (on tables not made yet).
        with open(os.path.join(self.server, 'openbench_watchers.lock'), 'w') as lock:
            fcntl.lockf(lock, fcntl.LOCK_EX)
            self.manage(['migrate', '--noinput'])
            self.orm(['user', USER, PASSWORD])

    def manage(self, words):
        run(['/usr/bin/python3', 'manage.py'] + words, cwd=self.server, env=self.server_env, stdout=subprocess.DEVNULL)

    def orm(self, words):
        # From the server's folder: the server holds the PGN watcher's lock
        # file there, so that no ORM process starts a watcher of its own.
        return run(['/usr/bin/python3', os.path.join(HERE, 'orm.py')] + words, cwd=self.server,
                   env=self.server_env, capture_output=True, text=True).stdout

    def start_servers(self):
        self.sessions.start('file server', ['/usr/bin/python3', '-m', 'http.server', str(self.www_port), '--bind',
                                            '127.0.0.1', '--directory', self.www],
                            os.path.join(self.folder, 'www.log'))
        self.sessions.start('OpenBench server', ['/usr/bin/python3', 'manage.py', 'runserver', '--noreload',
                                                 '127.0.0.1:%d' % self.port],
                            os.path.join(self.folder, 'server.log'), cwd=self.server, env=self.server_env)
        for url in (self.server_url + '/clientGetBuildInfo/', self.www_url + '/'):
            deadline = time.time() + 60
            while True:
                try:
                    urllib.request.urlopen(url, timeout=5).read()
                    break
                except OSError:
                    if time.time() > deadline:
                        fail('%s does not answer (see %s)' % (url, self.folder))
                    time.sleep(0.5)

    # Step 3. The clients, each in a session of its own with the confined pkill.

    def prepare_client(self, k, fastchess):
        folder = os.path.join(self.folder, 'client-%d' % k)
        os.makedirs(folder)
        for name in os.listdir(os.path.join(self.server, 'Client')):
            if name.endswith('.py'):
                shutil.copy(os.path.join(self.server, 'Client', name), folder)
        shutil.copy(fastchess, os.path.join(folder, 'fastchess-ob'))
        return folder

    def check_confinement(self, client):
        # A process named as the client's kill path names its victims, once
        # outside the client's session and once inside it: the first must
        # live, the second die.
        found = shutil.which('pkill', path=self.client_env['PATH'])
        if found != os.path.join(self.confined, 'pkill'):
            fail('the clients would run %s, not the confined pkill; no client started' % found)
        decoy = os.path.join(self.folder, 'decoy', 'fastchess-ob')
        os.makedirs(os.path.dirname(decoy), exist_ok=True)
        shutil.copy('/bin/sleep', decoy)
        outside = subprocess.Popen([decoy, '300'], start_new_session=True)
        # The name comes by the environment: on the command line it would
        # make this very process a victim.
        kill_path = ('import os, subprocess, sys, time, utils; '
                     'inside = subprocess.Popen([os.environ["DECOY"], "300"]); time.sleep(0.2); '
                     'utils.kill_process_by_name(os.path.basename(os.environ["DECOY"])); inside.wait(timeout=10); '
                     'sys.exit(0 if inside.returncode == -9 else 1)')  # killed by SIGKILL
        try:
            inside_killed = subprocess.run(['/usr/bin/python3', '-c', kill_path], cwd=client,
                                           env=dict(self.client_env, DECOY=decoy), start_new_session=True,
                                           timeout=30).returncode == 0
            outside_alive = outside.poll() is None
        finally:
            outside.kill()
            outside.wait()
        if not (inside_killed and outside_alive):
            fail('the confined pkill does not hold (inside killed: %s, outside alive: %s); no client started' %
                 (inside_killed, outside_alive))
        say('confined pkill: a same-named process outside the client session lives, one inside dies')

    def start_client(self, k, folder):
        command = ['/usr/bin/python3', 'client.py', '-U', USER, '-P', PASSWORD, '-S', self.server_url,
                   '--no-client-downloads', '-T', str(self.args.threads), '-N', '1', '-I', 'loopback-%d' % k]
        self.sessions.start('client %d' % k, command, os.path.join(self.folder, 'client-%d.log' % k), cwd=folder,
                            env=self.client_env)

    # Step 4. The workload, created through the ORM, and its end.

    def workload_spec(self, dev, base):
        a = self.args
        spec = {'author': USER, 'dev': dev, 'base': base, 'options': a.options, 'workload_size': a.workload_size,
                'info': 'loopback %s' % a.workload}
        if a.workload == 'sprt':
            spec.update(mode='SPRT', book=BOOK, time_control=a.tc, bounds=a.bounds)
        elif a.workload == 'datagen':
            spec.update(mode='DATAGEN', book='NONE', time_control=a.datagen_tc, max_games=a.games,
                        genfens_args=a.genfens, upload_pgns='VERBOSE', win_adj='None', draw_adj='None')
        else:
            spec.update(mode='SPSA', book=BOOK, time_control=a.tc,
                        spsa={'inputs': self.spsa_inputs(dev['sha']), 'iterations': a.spsa_iterations,
                              'pairs_per': a.workload_size})
        path = os.path.join(self.folder, 'workload.json')
        with open(path, 'w') as f:
            json.dump(spec, f, indent=4)
        return path

    def status(self, test_id):
        return json.loads(self.orm(['status', str(test_id)]))

    def wait(self, test_id):
        deadline = time.time() + self.args.timeout
        last = None
        while True:
            state = self.status(test_id)
            line = '%d games (+%d =%d -%d), llr %.2f, crashes %d, time losses %d, machines %d' % (
                state['games'], state['wins'], state['draws'], state['losses'], state['llr'][1], state['crashes'],
                state['timelosses'], state['machines'])
            if line != last:
                say(line)
                last = line
            spsa_done = self.args.workload == 'spsa' and state['games'] >= self.args.games
            if state['finished'] or spsa_done:
                return state
            if self.args.timeout and time.time() > deadline:
                say('events: %s' % state['events'])
                fail('the workload did not end within %d s (logs in %s)' % (self.args.timeout, self.folder))
            for name, process in self.sessions.started:
                if process.poll() is not None:
                    fail('%s ended (status %s); see %s' % (name, process.returncode, self.folder))
            time.sleep(POLL_SECONDS)

    def records(self, test_id):
        # The workload's PGNs, once the server's watcher has put them in its
        # archive (a tar of .pgn.bz2 files), turned into training records.
        deadline = time.time() + 120
        while self.status(test_id)['pgns_pending'] or not self.status(test_id)['pgns']:
            if time.time() > deadline:
                fail('the PGNs were not archived in time')
            time.sleep(2)
        archive = os.path.join(self.server, 'Media', 'PGNs', '%d.pgn.tar' % test_id)
        games = os.path.join(self.folder, 'datagen.pgn')
        with tarfile.open(archive) as tar, open(games, 'wb') as out:
            for member in sorted(tar.getmembers(), key=lambda m: m.name):
                out.write(bz2.decompress(tar.extractfile(member).read()) + b'\n')
        out_path = os.path.abspath(self.args.records or os.path.join(self.folder, 'datagen.bin'))
        report = run([self.args.tune, 'pgn', '--out', out_path, games], capture_output=True, text=True).stderr
        for line in report.splitlines():
            say('quib-tune pgn: ' + line)
        count = os.path.getsize(out_path) // 32
        say('%d records in %s' % (count, out_path))
        return count

    def show_logs(self, lines=15):
        # The ends of the logs, for a run that failed where nobody can look
        # in its folder (CI).
        for name in sorted(os.listdir(self.folder)):
            if name.endswith('.log'):
                with open(os.path.join(self.folder, name), errors='replace') as f:
                    tail = f.readlines()[-lines:]
                say('--- the end of %s' % name)
                sys.stdout.write(''.join(tail))
        sys.stdout.flush()

    def main(self):
        a = self.args
        started = time.time()
        self.port, self.www_port = free_port(), free_port()
        self.server_url = 'http://127.0.0.1:%d' % self.port
        self.www_url = 'http://127.0.0.1:%d' % self.www_port
        os.makedirs(self.www, exist_ok=True)
        if a.workload == 'datagen' and not os.access(a.tune, os.X_OK):
            fail('no quib-tune at %s (--tune)' % a.tune)
        fastchess = find_fastchess()

        dev = self.serve_commit(a.dev, tunable=a.workload == 'spsa')
        base = self.serve_commit(a.base) if a.workload != 'spsa' else dev
        self.prepare_server(self.serve_book())
        self.start_servers()
        test_id = int(self.orm(['create', self.workload_spec(dev, base)]))
        say('workload %d: %s, dev %s (%s), base %s (%s)' % (test_id, a.workload, dev['sha'][:8], dev['name'],
                                                             base['sha'][:8], base['name']))
        clients = [self.prepare_client(k, fastchess) for k in range(1, a.clients + 1)]
        self.check_confinement(clients[0])
        for k, folder in enumerate(clients, 1):
            self.start_client(k, folder)
        state = self.wait(test_id)
        say('finished after %d s: %s' % (time.time() - started, json.dumps(state)))

        # A client that benches otherwise than the workload says, fails to
        # build or sees an engine fail leaves an event (a wrong bench also
        # ends the workload); a crash or an illegal move sets the error flag.
        ok = not state['events'] and not state['error'] and state['crashes'] == 0 and state['timelosses'] == 0
        say('benches: dev %d, base %d; events: %s' % (dev['bench'], base['bench'], state['events'] or 'none'))
        if a.workload == 'sprt':
            ok = ok and (state['passed'] or state['failed'])
            say('SPRT %s after %d games' % ('passed' if state['passed'] else 'failed', state['games']))
        if a.workload == 'datagen':
            ok = ok and self.records(test_id) > 0
        if a.workload == 'spsa':
            moved = [p for p in state['spsa'] if p[2] != p[1]]
            say('SPSA after %d games: %d of %d values moved; the values now:' % (state['games'], len(moved),
                                                                                 len(state['spsa'])))
            for name, start, value in state['spsa']:
                say('  %-28s %10g -> %g' % (name, start, value))
        say('the check %s' % ('holds' if ok else 'FAILS'))
        return 0 if ok else 1


def arguments():
    p = argparse.ArgumentParser(description='An OpenBench server and clients on loopback, for one workload.')
    p.add_argument('--openbench', default=os.path.join(REPO, '..', 'shared', 'openbench'),
                   help='the OpenBench checkout (default ../shared/openbench)')
    p.add_argument('--workload', choices=['sprt', 'datagen', 'spsa'], default='sprt')
    p.add_argument('--dev', default='HEAD')
    p.add_argument('--base', default='HEAD~1')
    p.add_argument('--clients', type=int, default=2)
    p.add_argument('--threads', type=int, default=2, help='games at a time on each client')
    p.add_argument('--jobs', type=int, default=2, help='build jobs of each build')
    p.add_argument('--options', default='Threads=1 Hash=16 Style=modern Evaluation=nnue')
    p.add_argument('--tc', default='8.0+0.08', help='the SPRT and SPSA time control (at the engine entry\'s nps)')
    p.add_argument('--bounds', type=float, nargs=2, default=[0.0, 5.0], help='the SPRT bounds in Elo')
    p.add_argument('--workload-size', type=int, default=4, help='rounds a client plays per thread and workload')
    p.add_argument('--datagen-tc', default='N=5000', help='the datagen time control')
    p.add_argument('--games', type=int, default=64, help='games of a datagen or SPSA workload')
    p.add_argument('--genfens', default='', help='extra genfens words of a datagen workload (chess960, dfrc)')
    p.add_argument('--tune', default=os.path.join(REPO, 'build', 'quib-tune'), help='the quib-tune for the records')
    p.add_argument('--records', help='where the datagen records go (default: the run folder)')
    p.add_argument('--spsa-input', help='the SPSA input (name, int, value, min, max, step, rate a line); '
                   'default: what the tuning build\'s "spsa" prints')
    p.add_argument('--spsa-iterations', type=int, default=100)
    p.add_argument('--timeout', type=int, default=0, help='seconds the workload may take (0: no limit)')
    p.add_argument('--run', help='the run folder (default: a new one in the temporary folder)')
    p.add_argument('--keep', action='store_true', help='keep the run folder')
    args = p.parse_args()
    args.openbench = os.path.abspath(args.openbench)
    if not os.path.exists(os.path.join(args.openbench, 'manage.py')):
        fail('no OpenBench checkout at %s' % args.openbench)
    if args.base == 'HEAD~1' and subprocess.run(['git', '-C', REPO, 'rev-parse', '--verify', '-q', 'HEAD~1'],
                                                stdout=subprocess.DEVNULL).returncode != 0:
        args.base = 'HEAD'  # a clone without history
    return args


def main():
    args = arguments()
    run([os.path.join(REPO, 'tools', 'install_deps.sh'), 'openbench'])
    loopback = Loopback(args)

    # A signal ends the run through the same stop as any other end.
    def stop(signum, frame):
        raise SystemExit('loopback: stopped by signal %d' % signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stop)
    status = 1
    try:
        status = loopback.main()
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        clean = loopback.sessions.stop_all()
        say('stopped everything it started' if clean else 'could not stop everything')
        if not clean:
            status = 1
        if status != 0:
            loopback.show_logs()
        if args.keep or status != 0:
            say('run folder kept: %s' % loopback.folder)
        else:
            shutil.rmtree(loopback.folder, ignore_errors=True)
    return status


if __name__ == '__main__':
    sys.exit(main())
