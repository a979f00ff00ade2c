"""The Korvo test server's account trees: a new instance removes only a
folder the server made."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import korvo_fs  # noqa: E402


class ResetInstance(unittest.TestCase):
    def setUp(self):
        self.trees = korvo_fs.AccountTrees()  # its own fresh data root
        self.addCleanup(self.trees.close)

    def plant(self, instance, name, content):
        folder = os.path.join(self.trees.root, str(instance))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "w") as f:
            f.write(content)
        return os.path.join(folder, name)

    def test_its_own_folder_starts_empty_again(self):
        for layout in ("marked", "made before the mark"):
            with self.subTest(layout):
                instance = 1 if layout == "marked" else 2
                if layout == "marked":
                    self.trees.reset_instance(instance)
                else:
                    os.makedirs(os.path.join(self.trees.instance_folder(instance), "staging"))
                path = self.trees.confine(instance, 7, "/a.txt")
                with open(path, "w") as f:
                    f.write("old")
                self.trees.reset_instance(instance)
                self.assertEqual(os.listdir(self.trees.instance_folder(instance)), [korvo_fs.AccountTrees.MARK])

    def test_a_folder_it_did_not_make_is_refused_and_kept(self):
        kept = self.plant(3, "keep.txt", "not the server's")
        with tempfile.TemporaryDirectory() as elsewhere:
            os.symlink(elsewhere, self.trees.instance_folder(4))
            for instance in (3, 4):
                with self.subTest(instance=instance):
                    with self.assertRaises(korvo_fs.FsError):
                        self.trees.reset_instance(instance)
            self.assertTrue(os.path.isdir(elsewhere))
        with open(kept) as f:
            self.assertEqual(f.read(), "not the server's")


if __name__ == "__main__":
    unittest.main()
